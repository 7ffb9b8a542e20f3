// libFuzzer target for the plain WAV reader: any bytes either get a refusal
// or a layout whose frames decode inside the bytes given.
#include "audition/WavFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    WavLayout layout;
    if (readWavLayout (data, size, layout) != WavStatus::ok)
        return 0;

    const auto end = layout.dataOffset + std::size_t (layout.frames) * std::size_t (layout.bytesPerFrame);
    if (layout.channels < 1 || layout.channels > wavLimits::maxChannels || layout.frames < 1 || end > size)
        std::abort();

    // In slices, as a long file is decoded.
    constexpr std::int64_t slice = 1024;
    std::vector<std::vector<float>> channels ((std::size_t) layout.channels, std::vector<float> (slice));
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    for (std::int64_t first = 0; first < layout.frames; first += slice)
        decodeWavFrames (data, layout, first, std::min (slice, layout.frames - first), pointers.data());
    return 0;
}
