/*
 * Exercises wire::encode and wire::FrameReader together. Messages are encoded back to back into
 * one string, fed to a reader in slices of one byte, 65536 bytes or 999983 bytes, and drained with
 * next() until it stops returning message. Malformed byte strings built by hand with putU32 must
 * make next() return broken, and the reader must stay broken after a good frame follows. Encoding
 * a message above maxFrameBytes must fail without touching the output string.
 */
#include "editor/webview/WireProtocol.h"

#include <gtest/gtest.h>

namespace
{
// Fills every field with edge values: an id near the top of the 32-bit range, a negative number,
// an empty text2, and data holding a zero byte and 0xff that a C string would cut short.
wire::Message sample()
{
    wire::Message m;
    m.kind = wire::Kind::resource;
    m.view = 7;
    m.id = 0xfffffffe;
    m.number = -404;
    m.text = "text/css";
    m.text2 = "";
    m.data = std::string ("a\0b\xff", 4);
    return m;
}

// Appends v least significant byte first, so 0x01020304 becomes 04 03 02 01; the hand-built frames
// below use this order for their length words.
void putU32 (std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back (char ((v >> (8 * i)) & 0xff));
}
} // namespace

TEST (WireProtocol, MessagesSurviveAStreamCutAtEveryByte)
{
    std::string stream;
    ASSERT_TRUE (wire::encode (sample(), stream));
    wire::Message second;
    second.kind = wire::Kind::pageMessage;
    second.text = "{\"eventId\":\"vxToNative\"}";
    ASSERT_TRUE (wire::encode (second, stream));

    wire::FrameReader reader;
    std::vector<wire::Message> got;
    wire::Message m;

    for (char c : stream)
    {
        reader.append (&c, 1);

        // Drained in a loop after each append, because most single bytes complete no frame and
        // next must then report something other than message.
        while (reader.next (m) == wire::FrameReader::Result::message)
            got.push_back (m);
    }

    ASSERT_EQ (got.size(), 2u);
    EXPECT_EQ (got[0].kind, wire::Kind::resource);
    EXPECT_EQ (got[0].view, 7u);
    EXPECT_EQ (got[0].id, 0xfffffffeu);
    EXPECT_EQ (got[0].number, -404);
    EXPECT_EQ (got[0].text, "text/css");
    EXPECT_EQ (got[0].data, std::string ("a\0b\xff", 4));
    EXPECT_EQ (got[1].text, second.text);
    // Nothing may stay buffered once both frames have been taken.
    EXPECT_EQ (reader.buffered(), 0u);
}

// A frame of megabytes is taken out of the buffer whole, not copied; what
// follows it in the same read still arrives.
TEST (WireProtocol, LargeMessagesArriveWholeBetweenSmallOnes)
{
    wire::Message large;
    large.kind = wire::Kind::pageMessage;
    large.view = 3;
    // The text is three times takeWholeBytes plus five, so it spans many chunks of either size;
    // the 'y' at index 7 shows whether the bytes kept their order.
    large.text.assign (wire::FrameReader::takeWholeBytes * 3 + 5, 'x');
    large.text[7] = 'y';
    large.text2 = "two";
    large.data = "data";

    std::string stream;
    ASSERT_TRUE (wire::encode (sample(), stream));
    ASSERT_TRUE (wire::encode (large, stream));
    ASSERT_TRUE (wire::encode (sample(), stream));

    // Two slice sizes, so frame boundaries fall at different places inside each append.
    for (const std::size_t chunk : { std::size_t (65536), std::size_t (999983) })
    {
        wire::FrameReader reader;
        std::vector<wire::Message> got;
        wire::Message m;
        for (std::size_t at = 0; at < stream.size(); at += chunk)
        {
            reader.append (stream.data() + at, std::min (chunk, stream.size() - at));
            while (reader.next (m) == wire::FrameReader::Result::message)
                got.push_back (m);
        }

        ASSERT_EQ (got.size(), 3u) << chunk;
        EXPECT_EQ (got[1].kind, wire::Kind::pageMessage);
        EXPECT_EQ (got[1].view, 3u);
        EXPECT_EQ (got[1].text, large.text) << chunk;
        EXPECT_EQ (got[1].text2, "two");
        EXPECT_EQ (got[1].data, "data");
        EXPECT_EQ (got[2].data, sample().data);
        EXPECT_EQ (reader.buffered(), 0u);
    }

    // A large frame whose text claims more than the frame holds is refused.
    std::string broken;
    // The length word covers 13 zero bytes and a 4-byte field length, so the frame itself is
    // complete; but that field length claims takeWholeBytes + 1 bytes while only takeWholeBytes
    // follow.
    putU32 (broken, std::uint32_t (wire::FrameReader::takeWholeBytes + 13 + 4));
    broken += std::string (13, '\0');
    putU32 (broken, std::uint32_t (wire::FrameReader::takeWholeBytes + 1));
    broken += std::string (wire::FrameReader::takeWholeBytes, 'z');
    wire::FrameReader reader;
    reader.append (broken.data(), broken.size());
    wire::Message m;
    EXPECT_EQ (reader.next (m), wire::FrameReader::Result::broken);
}

TEST (WireProtocol, RefusesAbsurdAndInconsistentFrames)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };

    // Only the length word is given, so a length above maxFrameBytes must be refused before any
    // body arrives.
    std::string tooLong;
    putU32 (tooLong, std::uint32_t (wire::maxFrameBytes + 1));

    std::string fieldPastEnd;
    // A 17-byte body whose field length of 1000 runs past its end.
    putU32 (fieldPastEnd, 13 + 4);
    fieldPastEnd.append (13, '\0');
    putU32 (fieldPastEnd, 1000);

    std::string shortBody;
    // A 3-byte body, shorter than the 13 bytes the other cases put before the first field.
    putU32 (shortBody, 3);
    shortBody.append (3, '\0');

    std::string trailing;
    wire::encode (sample(), trailing);
    // Raising the low byte of the little-endian length by one, and appending one byte to match,
    // leaves a complete frame with one byte after its last field.
    trailing[0] = char (trailing[0] + 1);
    trailing.push_back ('x');

    for (const auto& c : { Case { "length above the cap", tooLong },
                           Case { "field longer than the body", fieldPastEnd },
                           Case { "body shorter than the header", shortBody },
                           Case { "bytes after the last field", trailing } })
    {
        wire::FrameReader reader;
        reader.append (c.bytes.data(), c.bytes.size());
        wire::Message m;
        EXPECT_EQ (reader.next (m), wire::FrameReader::Result::broken) << c.name;

        // A broken stream stays broken, whatever follows.
        std::string good;
        wire::encode (sample(), good);
        reader.append (good.data(), good.size());
        EXPECT_EQ (reader.next (m), wire::FrameReader::Result::broken) << c.name;
    }
}

TEST (WireProtocol, EncodeRefusesAFrameAboveTheCap)
{
    wire::Message m;
    // Data of maxFrameBytes bytes alone puts the whole frame above the cap; on failure out must
    // keep its prior contents.
    m.data.assign (wire::maxFrameBytes, 'x');
    std::string out = "kept";
    EXPECT_FALSE (wire::encode (m, out));
    EXPECT_EQ (out, "kept");
}
