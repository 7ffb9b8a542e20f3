#include "WavLoop.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace
{
constexpr std::uint8_t notBase64Digit = 0xff;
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
} // namespace

bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out)
{
    const auto* in = reinterpret_cast<const std::uint8_t*> (text.toRawUTF8());
    const auto size = text.getNumBytesAsUTF8();
    if (size % 4 != 0)
        return false;

    out.setSize (size / 4 * 3, false);
    auto* dst = static_cast<std::uint8_t*> (out.getData());
    std::size_t written = 0;

    for (std::size_t i = 0; i < size; i += 4)
    {
        std::uint8_t d[4];
        for (int k = 0; k < 4; ++k)
        {
            d[k] = digitTable[in[i + (std::size_t) k]];
            if (d[k] == notBase64Digit || (d[k] == padding && k < 2))
                return false;
        }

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

WavStatus decodeWav (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& rate)
{
    if (base64.isEmpty())
        return WavStatus::empty;
    if (base64.length() > loopLimits::maxBase64Chars)
        return WavStatus::tooLarge;

    juce::MemoryBlock bytes;
    if (! decodeBase64 (base64, bytes))
        return WavStatus::notBase64;

    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    WavLayout layout;
    if (const auto status = readWavLayout (data, bytes.getSize(), layout); status != WavStatus::ok)
        return status;

    // Every sample of the buffer is written below.
    juce::AudioBuffer<float> decoded (layout.channels, (int) layout.frames);
    decodeWavFrames (data, layout, 0, layout.frames, decoded.getArrayOfWritePointers());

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
        case WavStatus::tooLarge: return "refused too large";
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
