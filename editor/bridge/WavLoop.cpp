/*
 * Decodes a base64-encoded WAV file from the page into an audio buffer, and runs that decoding on
 * a worker thread for the loop. decodeBase64 turns the text into bytes. decodeWav checks the
 * limits, reads the WAV layout and converts the frames in blocks; both functions check an optional
 * stop callback between blocks. LoopDecoder submits each decode to a LoopPrepareWorker tagged with
 * a generation from a shared counter, and only the newest request's result reaches the
 * message-thread handler, none once the decoder is gone.
 */
#include "WavLoop.h"

#include "audition/LoopPrepareWorker.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr std::uint8_t notBase64Digit = 0xff;
// 64 lies outside the digit values 0 to 63, so padding can never be mistaken for a digit.
constexpr std::uint8_t padding = 64;

constexpr std::array<std::uint8_t, 256> makeDigitTable()
{
    std::array<std::uint8_t, 256> table {};
    for (auto& d : table)
        d = notBase64Digit;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i)
        table[(unsigned char) alphabet[i]] = i;
    table[(unsigned char) '='] = padding;
    return table;
}

constexpr auto digitTable = makeDigitTable();

// How much is decoded between two looks at a stop request: well under a
// millisecond of work.
constexpr std::size_t stopCheckBytes = 1 << 20;
constexpr std::int64_t stopCheckFrames = 1 << 16;
} // namespace

bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out, const std::function<bool()>& stop)
{
    const auto* in = reinterpret_cast<const std::uint8_t*> (text.toRawUTF8());
    // Counted in UTF-8 bytes; a length that is not a multiple of four, such as unpadded text or
    // text with a trailing newline, is refused.
    const auto size = text.getNumBytesAsUTF8();
    if (size % 4 != 0)
        return false;

    // Sized for the most the input can yield, e.g. 8 characters give 6 bytes, then trimmed to what
    // was written.
    out.setSize (size / 4 * 3, false);
    auto* dst = static_cast<std::uint8_t*> (out.getData());
    std::size_t written = 0;

    for (std::size_t i = 0; i < size; i += 4)
    {
        // i moves in steps of four and stopCheckBytes is a multiple of four, so the check runs at
        // i = 0 and at every full block.
        if (i % stopCheckBytes == 0 && stop && stop())
            return false;

        std::uint8_t d[4];
        for (int k = 0; k < 4; ++k)
        {
            d[k] = digitTable[in[i + (std::size_t) k]];
            if (d[k] == notBase64Digit || (d[k] == padding && k < 2))
                return false;
        }

        // Worked example: "TWE=" gives digits 19, 22, 4 and padding, so the bytes are (76|1)=77
        // and ((352 & 0xff)|1)=97; the third byte is skipped.
        dst[written++] = (std::uint8_t) ((d[0] << 2) | (d[1] >> 4));
        if (d[2] != padding)
        {
            dst[written++] = (std::uint8_t) ((d[1] << 4) | (d[2] >> 2));
            if (d[3] != padding)
                dst[written++] = (std::uint8_t) ((d[2] << 6) | d[3]);
        }
    }

    out.setSize (written);
    return true;
}

WavStatus decodeWav (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& rate,
                     const std::function<bool()>& stop)
{
    if (base64.isEmpty())
        return WavStatus::empty;
    // Checked on the character count before any decoding, so oversized text is refused without an
    // allocation.
    if (base64.length() > loopLimits::maxBase64Chars)
        return WavStatus::tooLarge;

    juce::MemoryBlock bytes;
    // Every failure here, including a stop request, is reported as notBase64.
    if (! decodeBase64 (base64, bytes, stop))
        return WavStatus::notBase64;

    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    WavLayout layout;
    if (const auto status = readWavLayout (data, bytes.getSize(), layout); status != WavStatus::ok)
        return status;

    // Every sample of the buffer is written below.
    juce::AudioBuffer<float> decoded (layout.channels, (int) layout.frames);
    std::vector<float*> channels ((size_t) layout.channels);
    // Converts in blocks of stopCheckFrames: 150000 frames become blocks at 0, 65536 and 131072,
    // the last one 18928 frames long.
    for (std::int64_t first = 0; first < layout.frames; first += stopCheckFrames)
    {
        // A stop during conversion leaves buffer and rate untouched, since they are assigned only
        // after the loop.
        if (stop && stop())
            return WavStatus::empty;
        for (int ch = 0; ch < layout.channels; ++ch)
            channels[(size_t) ch] = decoded.getWritePointer (ch, (int) first);
        decodeWavFrames (data, layout, first, std::min (stopCheckFrames, layout.frames - first), channels.data());
    }

    buffer = std::move (decoded);
    rate = layout.sampleRate;
    return WavStatus::ok;
}

juce::String describeWavStatus (WavStatus status)
{
    switch (status)
    {
        case WavStatus::ok: return "ok";
        case WavStatus::empty: return "refused empty";
        // The shift gives whole megabytes, rounded down.
        case WavStatus::tooLarge: return "refused larger than " + juce::String (loopLimits::maxFileBytes >> 20) + " MB";
        case WavStatus::notBase64: return "refused not base64";
        case WavStatus::notWav: return "refused not a WAV file";
        case WavStatus::truncated: return "refused truncated";
        case WavStatus::channelCount: return "refused channel count outside 1 to 8";
        case WavStatus::sampleRate: return "refused sample rate outside 8 to 384 kHz";
        case WavStatus::sampleFormat: return "refused sample format other than 8 to 32-bit PCM or 32-bit float";
        case WavStatus::tooLong: return "refused longer than ten minutes";
    }
    jassertfalse;
    return "refused not a WAV file";
}

juce::String decodeWavFromBase64 (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& rate)
{
    return describeWavStatus (decodeWav (base64, buffer, rate));
}

LoopDecoder::LoopDecoder() : worker (std::make_unique<LoopPrepareWorker>()), newest (std::make_shared<int> (0)) {}

LoopDecoder::~LoopDecoder()
{
    // Stops the decode running and joins its thread; results still posted
    // find no decoder.
    worker.reset();
}

void LoopDecoder::decode (const juce::String& base64, Handlers handlers)
{
    // Each request raises the counter, so a decode already running finds a newer generation and
    // its message-thread handler is skipped.
    const int generation = ++*newest;
    std::weak_ptr<int> token = newest;

    // The worker's cancelled check is the stop that decodeWav checks between blocks.
    worker->submit ([token, generation, base64, handlers = std::move (handlers)] (const std::function<bool()>& cancelled) {
        auto result = std::make_shared<Result>();
        result->status = decodeWav (base64, result->audio, result->rate, cancelled);
        // A cancelled decode calls neither handler.
        if (cancelled())
            return;
        if (handlers.onDecoderThread != nullptr)
            handlers.onDecoderThread (*result);
        // The posted call keeps the result's status, not its audio.
        result->audio.setSize (0, 0);
        juce::MessageManager::callAsync ([token, generation, result, after = handlers.onMessageThread] {
            // The weak token fails to lock once the decoder is destroyed, so a late posted call
            // does nothing.
            const auto alive = token.lock();
            if (alive != nullptr && *alive == generation && after != nullptr)
                after (*result);
        });
    });
}

bool LoopDecoder::busy() const
{
    return worker->busy();
}
