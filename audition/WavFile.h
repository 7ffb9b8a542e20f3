#pragma once

// A RIFF WAVE file held in memory, read without JUCE. The file is outside
// input: the chunk list is walked over the bytes actually present, only the
// "fmt " and "data" chunks are read (every other chunk is stepped over
// unread), and nothing is allocated here.
//
// Accepted: PCM of 8 (unsigned), 16, 24 or 32 bits and 32-bit float, plain
// or in the extensible format (its channel mask is not read), 1 to 8
// channels at 8 to 384 kHz, at most ten minutes long.

#include <cstddef>
#include <cstdint>

namespace wavLimits
{
constexpr int maxChannels = 8;
constexpr double minRate = 8000.0;
constexpr double maxRate = 384000.0;
constexpr double maxSeconds = 600.0;
} // namespace wavLimits

// Why a loop's file was taken or refused. The last three belong to the text
// that carries the file to the native side (WavLoop.h).
enum class WavStatus
{
    ok,
    empty,
    notWav,
    truncated,
    channelCount,
    sampleRate,
    sampleFormat,
    tooLong,
    tooLarge,
    notBase64
};

enum class WavEncoding
{
    pcm8,
    pcm16,
    pcm24,
    pcm32,
    float32
};

struct WavLayout
{
    int channels = 0;
    std::uint32_t sampleRate = 0;
    WavEncoding encoding = WavEncoding::pcm16;
    int bytesPerFrame = 0;
    std::size_t dataOffset = 0; // where the first frame starts
    std::int64_t frames = 0;    // whole frames present in the data chunk
};

// Finds and checks the format and the sample data. On anything but ok the
// layout is left as it was.
WavStatus readWavLayout (const std::uint8_t* bytes, std::size_t size, WavLayout& layout);

// Converts frames [first, first + count) of a checked layout into one float
// array per channel (layout.channels arrays of count samples), scaled as JUCE's
// WAV reader scales them; a float sample that is not finite becomes 0.
void decodeWavFrames (const std::uint8_t* bytes, const WavLayout& layout, std::int64_t first, std::int64_t count,
                      float* const* channels);
