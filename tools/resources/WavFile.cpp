/*
 * Builds a complete little-endian WAV file in memory. It writes, in order, a RIFF header, a
 * 16-byte PCM format chunk for 16-bit samples, a LIST/INFO chunk holding the title and software
 * texts, and the data chunk of interleaved samples.
 */
#include "WavFile.h"

namespace
{
void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((uint8_t) (v >> (8 * i)));
}

void put16 (std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back ((uint8_t) v);
    out.push_back ((uint8_t) (v >> 8));
}

void putTag (std::vector<uint8_t>& out, const char* tag) { out.insert (out.end(), tag, tag + 4); }

// INFO texts end with a 0 byte and chunks are padded to an even size.
void putInfo (std::vector<uint8_t>& out, const char* tag, const std::string& text)
{
    putTag (out, tag);
    put32 (out, (uint32_t) text.size() + 1);
    out.insert (out.end(), text.begin(), text.end());
    out.push_back (0);
    // For example, "ab" is stored with size 3, followed by one pad byte.
    if ((text.size() + 1) % 2 == 1)
        out.push_back (0);
}
} // namespace

std::vector<uint8_t> encodeWav16 (const std::vector<int16_t>& interleaved, int channels, int sampleRate,
                                  const std::string& title, const std::string& software)
{
    std::vector<uint8_t> info;
    putTag (info, "INFO");
    putInfo (info, "INAM", title);
    putInfo (info, "ISFT", software);

    const auto dataBytes = (uint32_t) (interleaved.size() * 2);
    std::vector<uint8_t> out;
    out.reserve (64 + info.size() + dataBytes);

    putTag (out, "RIFF");
    // The RIFF size counts the WAVE tag plus each chunk's 8-byte header and its body.
    put32 (out, 4 + (8 + 16) + (8 + (uint32_t) info.size()) + (8 + dataBytes));
    putTag (out, "WAVE");

    putTag (out, "fmt ");
    put32 (out, 16);
    put16 (out, 1);
    put16 (out, (uint16_t) channels);
    put32 (out, (uint32_t) sampleRate);
    // Stereo at 44100 Hz gives a byte rate of 44100 × 2 × 2 = 176400 and a block align of 4 bytes
    // per frame.
    put32 (out, (uint32_t) (sampleRate * channels * 2));
    put16 (out, (uint16_t) (channels * 2));
    put16 (out, 16);

    putTag (out, "LIST");
    put32 (out, (uint32_t) info.size());
    out.insert (out.end(), info.begin(), info.end());

    putTag (out, "data");
    put32 (out, dataBytes);
    for (auto s : interleaved)
        put16 (out, (uint16_t) s);

    return out;
}
