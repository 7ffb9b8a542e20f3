/*
 * Tests the WAV loop decoder: base64 text goes in, and an AudioBuffer and a sample rate come out,
 * or a status saying why the input was refused. makeWav builds files by hand so a header can claim
 * sizes its data lacks. A refused decode must leave the buffer and rate as they were, and hostile
 * files must be answered promptly. decodeWav and decodeBase64 are compared, sample for sample and
 * byte for byte, with JUCE's own WAV reader and Base64.
 */
#include "editor/bridge/WavLoop.h"
#include "tests/fuzz/HostileWavs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// A PCM WAV file built by hand, so the header can lie about its contents.
struct WavSpec
{
    int channels = 2;
    int rate = 44100;
    int bits = 16;
    int frames = 100;
    juce::int64 claimedDataBytes = -1; // -1: the real size
};

// Writes the 44-byte PCM header that MemoryOutputStream stores little-endian, then the sample
// data. Only the data chunk size uses claimedDataBytes; the RIFF size always counts the real data.
juce::MemoryBlock makeWav (const WavSpec& s)
{
    const auto dataBytes = (juce::int64) s.frames * s.channels * (s.bits / 8);
    const auto claimed = s.claimedDataBytes >= 0 ? s.claimedDataBytes : dataBytes;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // 36 is the "WAVE" tag plus the fmt chunk (8 + 16) plus the data chunk header (8).
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) s.channels);
    out.writeInt (s.rate);
    // Byte rate, then block align on the next line, both derived from channels and bits.
    out.writeInt (s.rate * s.channels * s.bits / 8);
    out.writeShort ((short) (s.channels * s.bits / 8));
    out.writeShort ((short) s.bits);
    out.write ("data", 4);
    out.writeInt ((int) claimed);
    // 16-bit words alternating 16384 and −8192, whatever bits says, with one pad byte if the
    // length is odd.
    for (juce::int64 i = 0; i < dataBytes / 2; ++i)
        out.writeShort ((short) ((i % 2) == 0 ? 16384 : -8192));
    if (dataBytes % 2 != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String base64Of (const juce::MemoryBlock& block)
{
    return juce::Base64::toBase64 (block.getData(), block.getSize());
}

TEST (WavLoopTest, DecodesEveryChannelAndTheRate)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    ASSERT_EQ (decodeWavFromBase64 (base64Of (makeWav ({})), buffer, rate), "ok");

    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (buffer.getNumChannels(), 2);
    ASSERT_EQ (buffer.getNumSamples(), 100);
    // Frame 0 of channel 0 is word 0: 16384 / 32768 = 0.5.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.5f);
    // Frame 99 of channel 1 is word 199, which is odd: −8192 / 32768 = −0.25.
    EXPECT_FLOAT_EQ (buffer.getSample (1, 99), -0.25f);
}

struct RefusedCase
{
    const char* what;
    juce::String text;
    juce::String status;
};

void PrintTo (const RefusedCase& c, std::ostream* os)
{
    *os << c.what;
}

juce::String withLineBreak()
{
    auto text = base64Of (makeWav ({}));
    // A line break after eight characters must make the text count as not base64.
    return text.substring (0, 8) + "\n" + text.substring (8);
}

juce::String withSpec (int channels, int rate, int bits, int frames, juce::int64 claimed = -1)
{
    return base64Of (makeWav ({ channels, rate, bits, frames, claimed }));
}

class WavLoopRefusalTest : public ::testing::TestWithParam<RefusedCase>
{};

TEST_P (WavLoopRefusalTest, LeavesBufferAndRateAsTheyWere)
{
    // Marked buffer contents and rate, so any write by a refused decode shows.
    juce::AudioBuffer<float> buffer (1, 3);
    buffer.clear();
    buffer.setSample (0, 1, 0.75f);
    double rate = 22050.0;

    EXPECT_EQ (decodeWavFromBase64 (GetParam().text, buffer, rate), GetParam().status) << GetParam().what;
    EXPECT_EQ (rate, 22050.0);
    EXPECT_EQ (buffer.getNumChannels(), 1);
    EXPECT_EQ (buffer.getNumSamples(), 3);
    EXPECT_EQ (buffer.getSample (0, 1), 0.75f);
}

// Worked sizes: 10 frames of 16-bit stereo are 40 bytes, but the header claims 44100·4·10.
// 8000·600 frames at 8 kHz are exactly ten minutes, so two more frames go over.
INSTANTIATE_TEST_SUITE_P (
    Loops, WavLoopRefusalTest,
    ::testing::Values (
        RefusedCase { "empty text", "", "refused empty" },
        RefusedCase { "line break in the text", withLineBreak(), "refused not base64" },
        RefusedCase { "not a WAV file", juce::Base64::toBase64 ("just some text"), "refused not a WAV file" },
        RefusedCase { "no frames", withSpec (2, 44100, 16, 0), "refused empty" },
        RefusedCase { "header claims more data than present", withSpec (2, 44100, 16, 10, 44100 * 4 * 10), "refused truncated" },
        RefusedCase { "nine channels", withSpec (9, 44100, 16, 10), "refused channel count outside 1 to 8" },
        RefusedCase { "rate below 8 kHz", withSpec (1, 4000, 16, 10), "refused sample rate outside 8 to 384 kHz" },
        RefusedCase { "rate above 384 kHz", withSpec (1, 768000, 16, 10), "refused sample rate outside 8 to 384 kHz" },
        RefusedCase { "rate 0", withSpec (1, 0, 16, 10), "refused sample rate outside 8 to 384 kHz" },
        RefusedCase { "12-bit samples", withSpec (1, 44100, 12, 10), "refused sample format other than 8 to 32-bit PCM or 32-bit float" },
        RefusedCase { "longer than ten minutes", withSpec (1, 8000, 8, 8000 * 600 + 2), "refused longer than ten minutes" }));

// Files that once froze the host's thread inside a WAV reader (a LIST chunk
// longer than the file looped for ever) are answered at once.
TEST (WavLoopTest, HostileFilesAreAnsweredNotHung)
{
    for (const auto& c : hostileWavs::cases())
    {
        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        const auto text = juce::Base64::toBase64 (c.file.data(), c.file.size());
        // Each hostile case carries the status it must produce.
        EXPECT_EQ (decodeWav (text, buffer, rate), c.expected) << c.name;
    }
}

// The plain reader gives what JUCE's reader gives for every encoding it
// takes, on random sample bytes (a float that is not finite becomes 0).
TEST (WavLoopTest, DecodesAsJucesReaderDoes)
{
    // A fixed seed, so a failing sample is the same on every run.
    juce::Random random (7);
    // Format tag 1 is integer PCM and tag 3 is IEEE float; the 32-bit depth is tried with both.
    for (const auto& [bits, tag] : { std::pair { 8, 1 }, { 16, 1 }, { 24, 1 }, { 32, 1 }, { 32, 3 } })
    {
        constexpr int frames = 300;
        // Two channels of random bytes, frames · 2 · bits/8 in all.
        hostileWavs::Bytes samples ((size_t) (frames * 2 * bits / 8));
        for (auto& b : samples)
            b = (std::uint8_t) random.nextInt (256);
        using hostileWavs::operator+;
        const auto file = hostileWavs::riff (hostileWavs::fmt (2, 48000, bits, tag) + hostileWavs::chunk ("data", samples));

        juce::AudioBuffer<float> expected (2, frames);
        {
            std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (
                new juce::MemoryInputStream (file.data(), file.size(), false), true));
            ASSERT_NE (reader, nullptr);
            ASSERT_EQ (reader->usesFloatingPointData, tag == 3);
            reader->read (&expected, 0, frames, 0, true, true);
        }

        juce::AudioBuffer<float> got;
        double rate = 0.0;
        ASSERT_EQ (decodeWav (juce::Base64::toBase64 (file.data(), file.size()), got, rate), WavStatus::ok) << bits;
        EXPECT_EQ (rate, 48000.0);
        ASSERT_EQ (got.getNumSamples(), frames);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < frames; ++k)
            {
                const float want = std::isfinite (expected.getSample (ch, k)) ? expected.getSample (ch, k) : 0.0f;
                // Exact float equality: the decoder must match JUCE bit for bit, not just nearly.
                ASSERT_EQ (got.getSample (ch, k), want) << bits << " bits, tag " << tag << ", channel " << ch << " sample " << k;
            }
    }
}

// The fast decoder accepts and yields exactly what juce::Base64 does.
TEST (WavLoopTest, Base64ReadsAsJuceReadsIt)
{
    // Fixed texts cover padding in odd places, short groups, blanks, line breaks, URL-safe
    // characters, non-ASCII and both high symbols.
    juce::StringArray texts { "", "QQ==", "QUI=", "QUJD", "QUJDRA==", "A=B=", "AB=C", "ABC=DEFG", "=ABC", "A=BC", "AB", "ABCDE",
                              "AB C", "AB\nC", "AB-_", juce::String::fromUTF8 ("AB\xc3\xa9"
                                                                               "C"),
                              "////", "++++" };
    juce::Random random (42);
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock bytes ((size_t) random.nextInt (40));
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        auto text = juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
        // On odd passes, one character is replaced, so the two decoders are also compared on text
        // that may be malformed.
        if (i % 2 == 1 && text.isNotEmpty())
        {
            // One character swapped for any printable one, "=" included.
            const auto at = random.nextInt (text.length());
            text = text.replaceSection (at, 1, juce::String::charToString ((juce::juce_wchar) (32 + random.nextInt (95))));
        }
        texts.add (text);
    }

    for (const auto& text : texts)
    {
        juce::MemoryBlock expected;
        juce::MemoryOutputStream stream (expected, false);
        // JUCE's answer is the reference for both the success flag and the bytes.
        const bool expectedOk = juce::Base64::convertFromBase64 (stream, text);
        stream.flush();

        juce::MemoryBlock got;
        const bool ok = decodeBase64 (text, got);
        ASSERT_EQ (ok, expectedOk) << text;
        // As text: comparing two empty blocks hands memcmp a null pointer.
        if (ok)
        {
            EXPECT_EQ (got.toBase64Encoding(), expected.toBase64Encoding()) << text;
        }
    }
}

// The text of a file at the size limit is read; one group more is refused
// unread, with the limit named.
TEST (WavLoopTest, TextBeyondTheCapIsRefusedBeforeDecoding)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    // maxBase64Chars / 4 groups of "AAAA" is exactly the cap. The text decodes to zeros, so it
    // fails as not a WAV and not for its size.
    const auto atLimit = juce::String::repeatedString ("AAAA", loopLimits::maxBase64Chars / 4);
    EXPECT_EQ (decodeWavFromBase64 (atLimit, buffer, rate), "refused not a WAV file");
    EXPECT_EQ (decodeWavFromBase64 (atLimit + "AAAA", buffer, rate), "refused larger than 36 MB");
    // The cap is the base64 length of maxFileBytes: the byte count rounded up to whole groups of
    // three, four characters per group.
    EXPECT_EQ (loopLimits::maxBase64Chars, (loopLimits::maxFileBytes + 2) / 3 * 4);
}
} // namespace
