/*
 * Reads a RIFF WAVE image held in memory in two steps. readWavLayout walks the chunk list over the
 * bytes present, takes the first "fmt " and "data" chunks, checks the format through readFormat
 * and fills a WavLayout only once every check has passed. decodeWavFrames then turns a range of
 * frames of that checked layout into one float array per channel. Every multi-byte field is read
 * little-endian, byte by byte, through u16 and u32, so host byte order and alignment do not
 * matter.
 */
#include "audition/WavFile.h"

#include <cmath>
#include <cstring>

namespace
{
// Format tags as they appear in the first two bytes of a format chunk; the extensible tag leaves
// the real tag to its sub-format GUID.
constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xfffe;

// The part of an extensible format's sub-format GUID after its first two
// bytes, which hold the plain format tag.
constexpr std::uint8_t guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

// Little-endian reads: p needs two readable bytes here and four in u32.
std::uint16_t u16 (const std::uint8_t* p) { return std::uint16_t (p[0] | (p[1] << 8)); }

std::uint32_t u32 (const std::uint8_t* p)
{
    return std::uint32_t (p[0]) | (std::uint32_t (p[1]) << 8) | (std::uint32_t (p[2]) << 16) | (std::uint32_t (p[3]) << 24);
}

// Compares exactly four bytes with no terminator, so id must have at least four characters.
bool isId (const std::uint8_t* p, const char* id) { return std::memcmp (p, id, 4) == 0; }

// Where a chunk body starts and the size its header gives; found marks the first chunk of that ID,
// so later duplicates are stepped over.
struct Span
{
    std::size_t offset = 0;
    std::uint64_t claimed = 0; // the size the chunk header gives
    bool found = false;
};

// size is the fmt chunk's claimed size, already checked to lie inside the buffer, so the reads of
// the first 16 bytes (40 for extensible) stay in bounds. The checks run in a fixed order
// (extensible structure, channels, rate, then the tag and width pair), and the first one that
// fails decides the status.
WavStatus readFormat (const std::uint8_t* fmt, std::uint64_t size, WavLayout& out)
{
    if (size < 16)
        return WavStatus::notWav;

    std::uint16_t tag = u16 (fmt);
    const int channels = u16 (fmt + 2);
    const std::uint32_t rate = u32 (fmt + 4);
    const int bits = u16 (fmt + 14);

    if (tag == formatExtensible)
    {
        // The extensible form needs the full 40-byte chunk, an extension size of at least 22 and
        // the fixed GUID tail; the real tag then comes from the GUID's first two bytes at offset
        // 24.
        if (size < 40 || u16 (fmt + 16) < 22 || std::memcmp (fmt + 26, guidTail, sizeof guidTail) != 0)
            return WavStatus::sampleFormat;
        tag = u16 (fmt + 24);
    }

    if (channels < 1 || channels > wavLimits::maxChannels)
        return WavStatus::channelCount;
    if (rate < wavLimits::minRate || rate > wavLimits::maxRate)
        return WavStatus::sampleRate;

    // Only these five tag and width pairs decode; for example, 12-bit PCM or 64-bit float falls
    // through to sampleFormat.
    if (tag == formatPcm && bits == 8)
        out.encoding = WavEncoding::pcm8;
    else if (tag == formatPcm && bits == 16)
        out.encoding = WavEncoding::pcm16;
    else if (tag == formatPcm && bits == 24)
        out.encoding = WavEncoding::pcm24;
    else if (tag == formatPcm && bits == 32)
        out.encoding = WavEncoding::pcm32;
    else if (tag == formatFloat && bits == 32)
        out.encoding = WavEncoding::float32;
    else
        return WavStatus::sampleFormat;

    // Example: 2 channels at 24 bits give a frame of 2 * 24 / 8 = 6 bytes.
    out.channels = channels;
    out.sampleRate = rate;
    // The frame size follows from channels and sample size; the header's own
    // block alignment is not trusted.
    out.bytesPerFrame = channels * bits / 8;
    return WavStatus::ok;
}

// JUCE's scaling: integers divided by 2^(bits-1), 8-bit samples unsigned.
inline float sampleAt (const std::uint8_t* p, WavEncoding encoding)
{
    switch (encoding)
    {
        // Unsigned 8-bit samples centre on 128, so 0 maps to -1.0 and 255 to 127/128.
        case WavEncoding::pcm8: return float (int (p[0]) - 128) * (1.0f / 128.0f);
        case WavEncoding::pcm16: return float (std::int16_t (u16 (p))) * (1.0f / 32768.0f);
        case WavEncoding::pcm24:
        {
            // The three bytes go to the top of a 32-bit word and an arithmetic shift brings them
            // back with bit 23 as the sign: bytes ff ff 7f give 8388607, just under 1.0, and 00 00
            // 80 gives -8388608, exactly -1.0.
            const std::int32_t v = std::int32_t (std::uint32_t (p[0] | (p[1] << 8) | (p[2] << 16)) << 8) >> 8;
            return float (v) * (1.0f / 8388608.0f);
        }
        // The product is formed in double and rounded to float only once.
        case WavEncoding::pcm32: return float (double (std::int32_t (u32 (p))) * (1.0 / 2147483648.0));
        case WavEncoding::float32:
        {
            float f = 0.0f;
            const std::uint32_t bits = u32 (p);
            // memcpy reinterprets the assembled little-endian bits as a float without breaking
            // aliasing rules.
            std::memcpy (&f, &bits, sizeof f);
            return std::isfinite (f) ? f : 0.0f;
        }
    }
    // Reached only for a value outside the enum.
    return 0.0f;
}

int bytesPerSample (WavEncoding encoding)
{
    switch (encoding)
    {
        case WavEncoding::pcm8: return 1;
        case WavEncoding::pcm16: return 2;
        case WavEncoding::pcm24: return 3;
        case WavEncoding::pcm32:
        case WavEncoding::float32: return 4;
    }
    return 1;
}

// The encoding is a template argument, so sampleAt's switch is resolved at compile time instead of
// once per sample; from moves one frame per sample.
template <WavEncoding encoding>
void decodeChannel (const std::uint8_t* from, int stride, std::int64_t count, float* to)
{
    for (std::int64_t i = 0; i < count; ++i, from += stride)
        to[i] = sampleAt (from, encoding);
}
} // namespace

WavStatus readWavLayout (const std::uint8_t* bytes, std::size_t size, WavLayout& layout)
{
    if (bytes == nullptr || size < 12 || ! isId (bytes, "RIFF") || ! isId (bytes + 8, "WAVE"))
        return WavStatus::notWav;

    // The RIFF header's own size is often wrong (streamed files); the chunks
    // are walked over the bytes present instead.
    Span fmt, data;
    bool pastTheEnd = false;
    std::size_t at = 12;
    // The walk stops once both chunks are found or when an 8-byte chunk header no longer fits, so
    // chunks after those two are never read.
    while (at + 8 <= size && ! (fmt.found && data.found))
    {
        const std::uint64_t claimed = u32 (bytes + at + 4);
        const std::size_t body = at + 8;
        const std::size_t present = size - body;

        // The data chunk's claimed size may exceed the bytes present here; that is only judged
        // after the frame count has been checked.
        if (isId (bytes + at, "data") && ! data.found)
        {
            data = { body, claimed, true };
        }
        else if (isId (bytes + at, "fmt ") && ! fmt.found)
        {
            // A format chunk must lie wholly in the buffer, because readFormat reads its body.
            if (claimed > present)
                return WavStatus::truncated;
            fmt = { body, claimed, true };
        }

        // A chunk that runs past the end leaves no next header to find, so the walk ends; a chunk
        // that is still missing is then reported as truncated rather than notWav.
        if (claimed > present)
        {
            pastTheEnd = true;
            break;
        }
        // Bodies are padded to an even length: a 13-byte chunk at offset 12 moves the walk to 12 +
        // 8 + 13 + 1 = 34.
        at = body + std::size_t (claimed) + std::size_t (claimed & 1);
    }

    if (! fmt.found || ! data.found)
        return pastTheEnd ? WavStatus::truncated : WavStatus::notWav;

    WavLayout found;
    if (const auto status = readFormat (bytes + fmt.offset, fmt.claimed, found); status != WavStatus::ok)
        return status;

    found.dataOffset = data.offset;
    // Only whole frames count: 1003 bytes at 6 bytes per frame give 167 frames, and the partial
    // frame left over is ignored.
    found.frames = std::int64_t (data.claimed / std::uint64_t (found.bytesPerFrame));
    if (found.frames == 0)
        return WavStatus::empty;
    // At 48000 Hz the limit is 600 * 48000 = 28,800,000 frames.
    if (double (found.frames) > wavLimits::maxSeconds * found.sampleRate)
        return WavStatus::tooLong;
    // The frames the header claims must be there.
    if (data.claimed > size - data.offset)
        return WavStatus::truncated;

    layout = found;
    return WavStatus::ok;
}

// Nothing here is bounds-checked: first + count must lie within layout.frames, and channels must
// hold layout.channels arrays of count floats.
void decodeWavFrames (const std::uint8_t* bytes, const WavLayout& layout, std::int64_t first, std::int64_t count,
                      float* const* channels)
{
    const int stride = layout.bytesPerFrame;
    const int sampleBytes = bytesPerSample (layout.encoding);
    const std::uint8_t* start = bytes + layout.dataOffset + std::size_t (first) * std::size_t (stride);

    for (int ch = 0; ch < layout.channels; ++ch)
    {
        // Sample ch of a frame lies ch * sampleBytes into the frame, and successive frames are
        // stride bytes apart.
        const std::uint8_t* from = start + ch * sampleBytes;
        switch (layout.encoding)
        {
            case WavEncoding::pcm8: decodeChannel<WavEncoding::pcm8> (from, stride, count, channels[ch]); break;
            case WavEncoding::pcm16: decodeChannel<WavEncoding::pcm16> (from, stride, count, channels[ch]); break;
            case WavEncoding::pcm24: decodeChannel<WavEncoding::pcm24> (from, stride, count, channels[ch]); break;
            case WavEncoding::pcm32: decodeChannel<WavEncoding::pcm32> (from, stride, count, channels[ch]); break;
            case WavEncoding::float32: decodeChannel<WavEncoding::float32> (from, stride, count, channels[ch]); break;
        }
    }
}
