#include "WireProtocol.h"

namespace wire
{

namespace
{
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

    return takeField (body, m.text) && takeField (body, m.text2) && takeField (body, m.data) && body.empty();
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
        isBroken = true;
        buffer.clear();
        consumed = 0;
        return Result::broken;
    }

    if (available - 4 < size)
        return Result::needMore;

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

} // namespace wire
