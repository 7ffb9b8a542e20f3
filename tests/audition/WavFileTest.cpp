// The plain WAV reader against hostile headers, truncations and every
// sample encoding it accepts. No JUCE: the fuzz target builds the same code.
#include "tests/fuzz/HostileWavs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace hostileWavs;

namespace
{
// Decodes every frame of a checked layout into per-channel vectors.
std::vector<std::vector<float>> decodeAll (const Bytes& file, const WavLayout& layout)
{
    // Each channel gets its own buffer of layout.frames floats, and decodeWavFrames writes into
    // them through one pointer per channel from frame 0 to the last frame, so the decode stays
    // inside memory these vectors own as long as the frame count is the one the reader took.
    std::vector<std::vector<float>> channels ((size_t) layout.channels, std::vector<float> ((size_t) layout.frames));
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    decodeWavFrames (file.data(), layout, 0, layout.frames, pointers.data());
    return channels;
}
} // namespace

TEST (WavFile, HostileAndOddFilesGetTheirAnswer)
{
    for (const auto& c : cases())
    {
        WavLayout layout;
        layout.channels = -7; // left alone unless the file is taken
        const auto status = readWavLayout (c.file.data(), c.file.size(), layout);
        EXPECT_EQ (status, c.expected) << c.name;
        if (status != WavStatus::ok)
        {
            // A refused file must leave the layout untouched; the sentinel surviving shows that
            // readWavLayout writes nothing on failure.
            EXPECT_EQ (layout.channels, -7) << c.name;
            continue;
        }
        // What is taken lies inside the bytes present (AddressSanitizer
        // watches the decode).
        EXPECT_LE (layout.dataOffset + (size_t) (layout.frames * layout.bytesPerFrame), c.file.size()) << c.name;
        // The decoded samples are dropped; the call is there so that any read past the checked
        // bytes shows under AddressSanitizer.
        decodeAll (c.file, layout);
    }
}

TEST (WavFile, EveryTruncationIsRefusedOrStaysInsideItsBytes)
{
    for (const auto& c : cases())
    {
        if (c.expected != WavStatus::ok)
            continue;
        // Every prefix is tried, from zero bytes up to one byte short of the whole file.
        for (size_t length = 0; length < c.file.size(); ++length)
        {
            // A copy of exactly that length, so reading past it is caught.
            const Bytes cut (c.file.begin(), c.file.begin() + (long) length);
            WavLayout layout;
            if (readWavLayout (cut.data(), cut.size(), layout) != WavStatus::ok)
                continue;
            // ASSERT rather than EXPECT, so a layout reaching past the cut ends the test before
            // decodeAll could read beyond the copy.
            ASSERT_LE (layout.dataOffset + (size_t) (layout.frames * layout.bytesPerFrame), length) << c.name << " cut at " << length;
            decodeAll (cut, layout);
        }
    }

    // A plain file cut anywhere before its end is refused.
    const Bytes plain = riff (fmt (2, 48000, 16) + data16 (10, 2));
    // Some hostile cases may still be taken when cut short, but the reader accepts no length of a
    // plain file short of its full size.
    for (size_t length = 0; length < plain.size(); ++length)
    {
        WavLayout layout;
        EXPECT_NE (readWavLayout (plain.data(), length, layout), WavStatus::ok) << length;
    }
}

TEST (WavFile, LayoutOfAStereoFile)
{
    const Bytes file = riff (chunk ("bext", Bytes (5, 0)) + fmt (2, 96000, 24) + data16 (9, 2) + chunk ("LIST", text ("INFO")));
    WavLayout layout;
    ASSERT_EQ (readWavLayout (file.data(), file.size(), layout), WavStatus::ok);
    EXPECT_EQ (layout.channels, 2);
    EXPECT_EQ (layout.sampleRate, 96000u);
    EXPECT_EQ (layout.encoding, WavEncoding::pcm24);
    EXPECT_EQ (layout.bytesPerFrame, 6);
    EXPECT_EQ (layout.dataOffset, 12u + 14u + 24u + 8u); // RIFF header, padded bext, fmt, data header
    // data16 writes 9 frames of 2 channels at 2 bytes each, 36 bytes in all; read as 24-bit
    // stereo, each frame is 3 x 2 = 6 bytes, so 36 / 6 gives 6 frames.
    EXPECT_EQ (layout.frames, 6);                        // 36 bytes of data
}

TEST (WavFile, SamplesScaleAsJuceScalesThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto floatBits = [] (float f) {
        std::uint32_t u = 0;
        std::memcpy (&u, &f, sizeof u);
        return u;
    };

    struct Case
    {
        const char* name;
        int tag;
        int bits;
        std::vector<std::uint32_t> raw;
        std::vector<float> expected;
    };
    // Raw values are written little-endian in bits / 8 bytes; tag 1 is integer PCM and tag 3 is
    // float. Worked: 16-bit 0xffff is -1 signed, so it reads -1 / 32768; 24-bit 0xc00000 is
    // -4194304, half of -8388608, so it reads -0.5; 8-bit 128 is the unsigned midpoint and reads
    // 0.
    const Case table[] = {
        { "8-bit is unsigned", 1, 8, { 0, 128, 255 }, { -1.0f, 0.0f, 127.0f / 128.0f } },
        { "16-bit", 1, 16, { 0x8000, 0x4000, 0xffff }, { -1.0f, 0.5f, -1.0f / 32768.0f } },
        { "24-bit", 1, 24, { 0x800000, 0x7fffff, 0xc00000 }, { -1.0f, 8388607.0f / 8388608.0f, -0.5f } },
        { "32-bit", 1, 32, { 0x80000000u, 0x40000000u, 1 }, { -1.0f, 0.5f, (float) (1.0 / 2147483648.0) } },
        { "32-bit float, not finite read as 0", 3, 32, { floatBits (1.5f), floatBits (nan), floatBits (-inf) }, { 1.5f, 0.0f, 0.0f } },
    };

    for (const auto& c : table)
    {
        Bytes samples;
        for (auto v : c.raw)
            for (int b = 0; b < c.bits / 8; ++b)
                samples.push_back (std::uint8_t (v >> (8 * b)));
        // One channel, so every sample lands in decoded[0] in the order it was written.
        const Bytes file = riff (fmt (1, 44100, c.bits, c.tag) + chunk ("data", samples));

        WavLayout layout;
        ASSERT_EQ (readWavLayout (file.data(), file.size(), layout), WavStatus::ok) << c.name;
        const auto decoded = decodeAll (file, layout);
        ASSERT_EQ (decoded[0].size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (decoded[0][i], c.expected[i]) << c.name << " sample " << i;
    }
}

TEST (WavFile, ChannelsAreTakenApartAndARangeOfFramesDecoded)
{
    const Bytes file = riff (fmt (3, 44100, 16) + data16 (4, 3)); // samples 1..12, interleaved
    WavLayout layout;
    ASSERT_EQ (readWavLayout (file.data(), file.size(), layout), WavStatus::ok);

    float a[2], b[2], c[2];
    float* channels[] = { a, b, c };
    // Decoding starts at frame 1 and covers two frames: frame 1 holds samples 4, 5 and 6, and
    // frame 2 holds 7, 8 and 9. So a[0] is 4, b[0] is 5 and c[1] is 9, each over 32768.
    decodeWavFrames (file.data(), layout, 1, 2, channels);
    EXPECT_EQ (a[0], 4.0f / 32768.0f);
    EXPECT_EQ (b[0], 5.0f / 32768.0f);
    EXPECT_EQ (c[1], 9.0f / 32768.0f);
}
