/*
 * Checks the embedded starter loops. Each .wav resource's name must carry a tempo from the
 * expected table, and its RIFF WAVE bytes must split into exactly fmt, LIST and data chunks. The
 * format must be 16-bit stereo PCM at 44100 Hz, the length must match the listed beats at that
 * tempo, and the peak must be loud but below full scale. le32 and le16 read little-endian fields,
 * and chunksOf walks the chunk list, rejecting any broken structure.
 */
#include "page/resources/NamedResources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace PageResources;

namespace
{
uint32_t le32 (const char* p)
{
    auto u = (const unsigned char*) p;
    // The top byte is cast to uint32_t before shifting, so a byte of 0x80 or more does not shift
    // into int's sign bit.
    return u[0] | u[1] << 8 | u[2] << 16 | (uint32_t) u[3] << 24;
}
uint16_t le16 (const char* p)
{
    auto u = (const unsigned char*) p;
    return (uint16_t) (u[0] | u[1] << 8);
}

struct Chunk
{
    std::string id;
    const char* data;
    uint32_t size;
};

// The chunks of a RIFF WAVE file in order; empty when the structure is broken.
std::vector<Chunk> chunksOf (const char* data, int size)
{
    // The RIFF size field counts everything after its own eight bytes, so it must equal the whole
    // size minus 8.
    if (size < 12 || std::string (data, 4) != "RIFF" || std::string (data + 8, 4) != "WAVE"
        || le32 (data + 4) != (uint32_t) size - 8)
        return {};

    std::vector<Chunk> chunks;
    int64_t pos = 12;
    while (pos + 8 <= size)
    {
        const uint32_t len = le32 (data + pos + 4);
        // The check is done in 64 bits, so a huge declared length cannot wrap around and pass.
        if (pos + 8 + len > (uint64_t) size)
            return {};
        chunks.push_back ({ std::string (data + pos, 4), data + pos + 8, len });
        // An odd-length chunk is followed by one pad byte that its length field does not count.
        pos += 8 + len + (len & 1);
    }
    // If any bytes are left over, or the last pad would run past the end, the file counts as
    // broken.
    return pos == size ? chunks : std::vector<Chunk>();
}
} // namespace

TEST (StarterLoops, TenLoopsAtTheirTemposAndLengths)
{
    // Tempo -> beats, as the page's starter table lists them.
    const std::map<int, int> expected = { { 116, 16 }, { 94, 32 }, { 90, 16 }, { 87, 8 }, { 82, 16 }, { 105, 16 }, { 102, 8 }, { 100, 8 }, { 101, 9 }, { 84, 16 } };
    // Capture group 3 is the tempo. The name is lowercase words joined by hyphens, then the tempo,
    // then an eight-character tag.
    const std::regex loopName ("([a-z0-9]+(-[a-z0-9]+)*)-([0-9]+)-[A-Za-z0-9_-]{8}\\.wav");
    std::map<int, int> found;

    for (int i = 0; i < namedResourceListSize; ++i)
    {
        const std::string file = resourceFileNames[i];
        if (file.size() < 4 || file.compare (file.size() - 4, 4, ".wav") != 0)
            continue;

        SCOPED_TRACE (file);
        std::smatch m;
        ASSERT_TRUE (std::regex_match (file, m, loopName));
        const int bpm = std::stoi (m[3]);
        ASSERT_EQ (expected.count (bpm), 1u);
        ++found[bpm];

        int size = 0;
        const char* data = getNamedResource (namedResourceList[i], size);
        const auto chunks = chunksOf (data, size);
        ASSERT_EQ (chunks.size(), 3u);
        EXPECT_EQ (chunks[0].id, "fmt ");
        EXPECT_EQ (chunks[1].id, "LIST");
        EXPECT_EQ (chunks[2].id, "data");

        const auto* fmt = chunks[0].data;
        ASSERT_EQ (chunks[0].size, 16u);
        EXPECT_EQ (le16 (fmt), 1);     // PCM
        EXPECT_EQ (le16 (fmt + 2), 2); // stereo
        EXPECT_EQ (le32 (fmt + 4), 44100u);
        // The byte rate is 44100 frames × 4 bytes, since each frame has 2 channels of 2 bytes.
        EXPECT_EQ (le32 (fmt + 8), 44100u * 4);
        EXPECT_EQ (le16 (fmt + 12), 4);
        EXPECT_EQ (le16 (fmt + 14), 16);

        ASSERT_EQ (chunks[2].size % 4, 0u);
        // The data length divided by 4 bytes per frame and 44100 gives the seconds. For example,
        // 16 beats at 116 BPM is 16 × 60 / 116 ≈ 8.276 s, or about 365,000 frames.
        const double seconds = chunks[2].size / 4 / 44100.0;
        EXPECT_NEAR (seconds, expected.at (bpm) * 60.0 / bpm, 0.001);

        // Audible and not clipped.
        int peak = 0;
        // Reads every signed 16-bit sample, size/2 of them, across both channels.
        for (uint32_t s = 0; s < chunks[2].size / 2; ++s)
            peak = std::max (peak, std::abs ((int) (int16_t) le16 (chunks[2].data + 2 * s)));
        EXPECT_GT (peak, 16000);
        EXPECT_LT (peak, 32767);
    }

    // Each tempo must be found exactly once, which makes ten distinct loops.
    for (const auto& [bpm, beats] : expected)
        EXPECT_EQ (found[bpm], 1) << bpm << " BPM";
}
