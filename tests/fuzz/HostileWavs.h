/*
 * Builds small WAV files in memory, byte by byte and little-endian, and pairs each with the
 * WavStatus the WAV reader must return for it. The chunk builders each return a Bytes vector, and
 * operator+ joins them. riff then puts the RIFF/WAVE header in front. chunkClaiming writes
 * whatever size it is given, while chunk writes the real size, so a case can make any header lie
 * while the rest of the file stays well formed. cases() gathers the files, both hostile and sane,
 * into one table for the tests and the seed writer.
 */
#pragma once

// WAV files built byte by byte, so that their headers can lie: the small
// files that once froze or crashed a WAV reader, a few well-formed ones, and
// what the reader must answer for each. Plain C++: the fuzz target's seed
// corpus is written from the same table.

#include "audition/WavFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hostileWavs
{
using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first and keeps only the low 16 bits of v; 0x1234 becomes 0x34, 0x12.
inline void put16 (Bytes& b, std::uint32_t v)
{
    b.push_back (std::uint8_t (v));
    b.push_back (std::uint8_t (v >> 8));
}

// Writes the low half first, so 0x11223344 becomes 44 33 22 11.
inline void put32 (Bytes& b, std::uint32_t v)
{
    put16 (b, v & 0xffff);
    put16 (b, v >> 16);
}

inline void putId (Bytes& b, const char* id) { b.insert (b.end(), id, id + 4); }

// The left operand is taken by value, so a chain such as a + b + c copies it and appends from left
// to right without touching the callers' vectors.
inline Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// A chunk whose header gives `claimed` as its size, whatever the body holds.
inline Bytes chunkClaiming (const char* id, std::uint32_t claimed, const Bytes& body)
{
    Bytes b;
    putId (b, id);
    put32 (b, claimed);
    b.insert (b.end(), body.begin(), body.end());
    return b;
}

// An honest chunk, padded to an even size.
inline Bytes chunk (const char* id, const Bytes& body)
{
    // The size field counts only the body, and the pad byte sits outside it. A 3-byte body gives
    // size 3 and 12 bytes in all: an 8-byte header, 3 bytes of body and 1 pad byte.
    Bytes b = chunkClaiming (id, std::uint32_t (body.size()), body);
    if (body.size() % 2 != 0)
        b.push_back (0);
    return b;
}

inline Bytes riff (const Bytes& chunks)
{
    Bytes b;
    putId (b, "RIFF");
    // The RIFF size covers the 4-byte "WAVE" id plus every chunk after it, so this header never
    // lies.
    put32 (b, std::uint32_t (4 + chunks.size()));
    putId (b, "WAVE");
    return b + chunks;
}

// Block align and byte rate come from channels * bits / 8 in integer division. Mono 12-bit gives a
// block align of 1. A rate of 0xffffffff times 2 bytes wraps modulo 2^32 in the byte-rate field.
inline Bytes formatBody (int tag, int channels, std::uint32_t rate, int bits)
{
    Bytes b;
    put16 (b, std::uint32_t (tag));
    put16 (b, std::uint32_t (channels));
    put32 (b, rate);
    put32 (b, rate * std::uint32_t (channels * bits / 8));
    put16 (b, std::uint32_t (channels * bits / 8));
    put16 (b, std::uint32_t (bits));
    return b;
}

// Tag 1 is the default; the 64-bit float case passes 3.
inline Bytes fmt (int channels, std::uint32_t rate, int bits, int tag = 1)
{
    return chunk ("fmt ", formatBody (tag, channels, rate, bits));
}

// The extensible format: sub-format `subTag` with the standard GUID tail
// unless `guidTail` is false.
inline Bytes fmtExtensible (int channels, std::uint32_t rate, int bits, int subTag, std::uint32_t channelMask,
                            bool guidTail = true)
{
    // The extension adds cbSize 22 (2 valid-bits + 4 mask + 16 GUID bytes), then subTag as the
    // GUID's first two bytes and the 14-byte tail. Replacing the tail with 0x5a bytes keeps every
    // size but changes the GUID.
    Bytes b = formatBody (0xfffe, channels, rate, bits);
    put16 (b, 22);
    put16 (b, std::uint32_t (bits));
    put32 (b, channelMask);
    put16 (b, std::uint32_t (subTag));
    const Bytes tail { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    b = b + (guidTail ? tail : Bytes (tail.size(), 0x5a));
    return chunk ("fmt ", b);
}

// `frames` frames of 16-bit samples counting up from 1.
inline Bytes data16 (int frames, int channels = 1)
{
    // Writes frames * channels samples valued 1, 2, 3 and so on. data16 (6, 2) gives 12 samples,
    // 24 bytes.
    Bytes b;
    for (int i = 0; i < frames * channels; ++i)
        put16 (b, std::uint32_t (i + 1));
    return chunk ("data", b);
}

inline Bytes text (const std::string& s) { return Bytes (s.begin(), s.end()); }

// Overwrites byte 3, the last letter of "RIFF", so the id reads "RIFX". Every field after it stays
// little-endian.
inline Bytes bigEndian (Bytes file)
{
    file[3] = 'X';
    return file;
}

// One table row: a label, the file's bytes, and the status the reader must give.
struct Case
{
    const char* name;
    Bytes file;
    WavStatus expected;
};

inline std::vector<Case> cases()
{
    // A 4-byte cue body whose count claims 0xffffffff entries, with no entry after it.
    Bytes hugeCueCount;
    put32 (hugeCueCount, 0xffffffffu);
    // 36 zero bytes, then a loop count of 0x7fffffff at offset 36, then 4 more zeros: 44 bytes
    // with no loop entries.
    Bytes bigSampleLoops (36, 0);
    put32 (bigSampleLoops, 0x7fffffffu);
    put32 (bigSampleLoops, 0);

    // The expected status follows where a lie falls. The same oversized LIST expects truncated
    // before the data chunk and ok after it. Two channels of 16-bit need 4 bytes per frame, so 3
    // data bytes expect empty. Mono 8-bit with 3 claimed bytes holds 3 frames and expects ok even
    // without its pad byte.
    return {
        // Metadata chunks that readers have choked on, skipped unread.
        { "LIST adtl longer than the file, before the data",
          riff (fmt (1, 44100, 16) + chunkClaiming ("LIST", 0x7ffffff0u, text ("adtllabl")) + data16 (8)),
          WavStatus::truncated },
        { "LIST adtl longer than the file, after the data",
          riff (fmt (1, 44100, 16) + data16 (8) + chunkClaiming ("LIST", 0x7ffffff0u, text ("adtllabl"))),
          WavStatus::ok },
        { "iXML that never closes", riff (fmt (1, 44100, 16) + chunk ("iXML", text ("<BWFXML><<<<&&&")) + data16 (8)),
          WavStatus::ok },
        { "cue with a huge count", riff (fmt (1, 44100, 16) + chunk ("cue ", hugeCueCount) + data16 (8)), WavStatus::ok },
        { "smpl with a huge loop count", riff (fmt (1, 44100, 16) + chunk ("smpl", bigSampleLoops) + data16 (8)),
          WavStatus::ok },
        { "smpl longer than the file", riff (fmt (1, 44100, 16) + chunkClaiming ("smpl", 0xfffffff0u, bigSampleLoops)),
          WavStatus::truncated },
        { "extensible with an odd channel mask", riff (fmtExtensible (3, 48000, 24, 1, 0xffffffffu) + data16 (6, 2)),
          WavStatus::ok },
        { "extensible with a foreign sub-format",
          riff (fmtExtensible (2, 48000, 16, 1, 3, false) + data16 (4, 2)), WavStatus::sampleFormat },
        { "extensible too short", riff (chunk ("fmt ", formatBody (0xfffe, 1, 44100, 16)) + data16 (4)),
          WavStatus::sampleFormat },
        // Headers that lie about the audio.
        { "data longer than the file", riff (fmt (2, 44100, 16) + chunkClaiming ("data", 4000, Bytes (40, 1))),
          WavStatus::truncated },
        { "fmt longer than the file", riff (chunkClaiming ("fmt ", 400, formatBody (1, 1, 44100, 16))),
          WavStatus::truncated },
        { "fmt too short", riff (chunk ("fmt ", Bytes (14, 1)) + data16 (4)), WavStatus::notWav },
        { "no fmt", riff (data16 (4)), WavStatus::notWav },
        { "no data", riff (fmt (1, 44100, 16)), WavStatus::notWav },
        { "big-endian RIFX", bigEndian (riff (fmt (1, 44100, 16) + data16 (4))), WavStatus::notWav },
        { "no channels", riff (fmt (0, 44100, 16) + data16 (4)), WavStatus::channelCount },
        { "nine channels", riff (fmt (9, 44100, 16) + data16 (9, 9)), WavStatus::channelCount },
        { "rate 0", riff (fmt (1, 0, 16) + data16 (4)), WavStatus::sampleRate },
        { "rate 4 GHz", riff (fmt (1, 0xffffffffu, 16) + data16 (4)), WavStatus::sampleRate },
        { "12-bit samples", riff (fmt (1, 44100, 12) + data16 (4)), WavStatus::sampleFormat },
        { "64-bit float", riff (fmt (1, 44100, 64, 3) + data16 (8)), WavStatus::sampleFormat },
        { "zero frames", riff (fmt (1, 44100, 16) + chunk ("data", {})), WavStatus::empty },
        { "less than one frame", riff (fmt (2, 44100, 16) + chunk ("data", Bytes (3, 1))), WavStatus::empty },
        // Well-formed files in unusual order.
        { "data before fmt", riff (data16 (8) + fmt (1, 44100, 16)), WavStatus::ok },
        { "odd chunk padded", riff (chunk ("junk", Bytes (3, 7)) + fmt (1, 44100, 16) + data16 (8)), WavStatus::ok },
        { "odd data without its pad byte at the end", riff (fmt (1, 44100, 8) + chunkClaiming ("data", 3, Bytes (3, 200))),
          WavStatus::ok },
    };
}
} // namespace hostileWavs
