/*
 * Encodes and decodes the frames sent over the helper socket. encode appends a length-prefixed
 * body, and FrameReader gathers stream bytes and cuts them into messages. Small bodies go through
 * decodeBody; bodies of takeWholeBytes or more go through decodeBodyTakingText, which moves the
 * buffer itself into the text field. The reader keeps a consumed offset into its buffer and
 * compacts the buffer as frames are taken. A length over maxFrameBytes, or a body that fails to
 * decode, leaves the reader broken for good.
 */
#include "WireProtocol.h"

namespace wire
{

namespace
{
// The kind byte, then view, id and number at four bytes each: 13 bytes.
constexpr std::size_t headerBytes = 1 + 4 + 4 + 4;

void putU32 (std::string& out, std::uint32_t v)
{
    const char b[4] = { char (v & 0xff), char ((v >> 8) & 0xff), char ((v >> 16) & 0xff), char ((v >> 24) & 0xff) };
    out.append (b, 4);
}

std::uint32_t getU32 (const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*> (p);
    return std::uint32_t (u[0]) | (std::uint32_t (u[1]) << 8) | (std::uint32_t (u[2]) << 16) | (std::uint32_t (u[3]) << 24);
}

bool takeField (std::string_view& rest, std::string& field)
{
    if (rest.size() < 4)
        return false;

    // The length comes from the peer, so it is checked against the bytes left before anything is
    // copied.
    const std::size_t size = getU32 (rest.data());
    rest.remove_prefix (4);

    if (size > rest.size())
        return false;

    field.assign (rest.data(), size);
    rest.remove_prefix (size);
    return true;
}
} // namespace

bool encode (const Message& m, std::string& out)
{
    // The 12 is the three field length prefixes; for example, a 10-byte text with empty text2 and
    // data gives 13 + 12 + 10 = 35.
    const std::size_t body = headerBytes + 12 + m.text.size() + m.text2.size() + m.data.size();

    if (body > maxFrameBytes)
        return false;

    out.reserve (out.size() + 4 + body);
    putU32 (out, std::uint32_t (body));
    out.push_back (char (m.kind));
    putU32 (out, m.view);
    putU32 (out, m.id);
    putU32 (out, std::uint32_t (m.number));

    for (const auto* field : { &m.text, &m.text2, &m.data })
    {
        putU32 (out, std::uint32_t (field->size()));
        out.append (*field);
    }

    return true;
}

bool decodeBody (std::string_view body, Message& m)
{
    if (body.size() < headerBytes)
        return false;

    m.kind = Kind (static_cast<unsigned char> (body[0]));
    m.view = getU32 (body.data() + 1);
    m.id = getU32 (body.data() + 5);
    m.number = std::int32_t (getU32 (body.data() + 9));
    body.remove_prefix (headerBytes);

    // body.empty() refuses bytes left over after the third field.
    return takeField (body, m.text) && takeField (body, m.text2) && takeField (body, m.data) && body.empty();
}

namespace
{
// Room beyond a large frame for the start of what follows it in the same read.
constexpr std::size_t followingRoom = 2u << 20;
} // namespace

void FrameReader::append (const char* bytes, std::size_t size)
{
    buffer.append (bytes, size);

    if (buffer.size() - consumed >= 4)
    {
        // Only the frame at the head is known here, so room is made for it alone plus
        // followingRoom.
        const std::size_t frame = getU32 (buffer.data() + consumed);
        if (frame <= maxReserveBytes && buffer.capacity() < consumed + 4 + frame)
            buffer.reserve (consumed + 4 + frame + followingRoom);
    }
}

FrameReader::Result FrameReader::next (Message& message)
{
    if (isBroken)
        return Result::broken;

    const std::size_t available = buffer.size() - consumed;

    if (available < 4)
        return Result::needMore;

    const std::size_t size = getU32 (buffer.data() + consumed);

    if (size > maxFrameBytes)
    {
        // Nothing after a bad length can be framed, so the buffer is dropped.
        isBroken = true;
        buffer.clear();
        consumed = 0;
        return Result::broken;
    }

    if (available - 4 < size)
        return Result::needMore;

    // This path turns the whole buffer into the text, so it is taken only once the frame has fully
    // arrived.
    if (size >= takeWholeBytes)
        return takeWhole (size, message);

    if (! decodeBody (std::string_view (buffer.data() + consumed + 4, size), message))
    {
        isBroken = true;
        return Result::broken;
    }

    consumed += 4 + size;

    // Compact once the consumed head outweighs what is left, so a long stream
    // of small frames does not grow the buffer without end.
    if (consumed == buffer.size())
    {
        buffer.clear();
        consumed = 0;
    }
    else if (consumed > buffer.size() / 2)
    {
        buffer.erase (0, consumed);
        consumed = 0;
    }

    return Result::message;
}

FrameReader::Result FrameReader::takeWhole (std::size_t size, Message& m)
{
    const std::size_t start = consumed + 4;
    // Bytes after this frame are copied out before the buffer is moved into the message, and they
    // become the new buffer.
    std::string following = buffer.substr (start + size);
    const bool ok = decodeBodyTakingText (buffer, start, size, m);
    buffer = std::move (following);
    consumed = 0;
    if (! ok)
    {
        isBroken = true;
        return Result::broken;
    }
    return Result::message;
}

bool decodeBodyTakingText (std::string& bytes, std::size_t at, std::size_t size, Message& m)
{
    // There must be room for the header and the text's length prefix before that prefix is read.
    if (size < headerBytes + 4 || at + size > bytes.size())
        return false;

    std::string_view rest (bytes.data() + at + headerBytes, size - headerBytes);
    const std::size_t textSize = getU32 (rest.data());
    if (textSize > rest.size() - 4)
        return false;

    const std::size_t textAt = at + headerBytes + 4;
    rest.remove_prefix (4 + textSize);
    if (! takeField (rest, m.text2) || ! takeField (rest, m.data) || ! rest.empty())
        return false;

    const char* header = bytes.data() + at;
    m.kind = Kind (static_cast<unsigned char> (header[0]));
    m.view = getU32 (header + 1);
    m.id = getU32 (header + 5);
    m.number = std::int32_t (getU32 (header + 9));

    m.text = std::move (bytes);
    // For example, with at = 0 and textSize = 5, textAt is 17: resize keeps bytes 0 to 21, and
    // erase then drops the first 17, leaving the 5 text bytes.
    m.text.resize (textAt + textSize);
    m.text.erase (0, textAt);
    bytes.clear();
    return true;
}

} // namespace wire
