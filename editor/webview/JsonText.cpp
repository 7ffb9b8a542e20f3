#include "JsonText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr const char* replacement = "\xef\xbf\xbd";

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF are not).
std::size_t validSequenceAt (std::string_view text, std::size_t i)
{
    const auto byte = [&] (std::size_t k) { return (unsigned char) text[k]; };
    const auto c = byte (i);
    const auto left = text.size() - i;
    const auto cont = [&] (std::size_t k) { return (byte (i + k) & 0xc0) == 0x80; };

    if (c < 0x80)
        return 1;
    if (c >= 0xc2 && c <= 0xdf)
        return left >= 2 && cont (1) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef)
    {
        if (left < 3 || ! cont (1) || ! cont (2))
            return 0;
        const auto c1 = byte (i + 1);
        if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0))
            return 0;
        return 3;
    }
    if (c >= 0xf0 && c <= 0xf4)
    {
        if (left < 4 || ! cont (1) || ! cont (2) || ! cont (3))
            return 0;
        const auto c1 = byte (i + 1);
        if ((c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

std::string mendUtf8 (std::string_view text)
{
    std::string out;
    out.reserve (text.size());

    for (std::size_t i = 0; i < text.size();)
    {
        // NUL would end the String early.
        if (const auto n = validSequenceAt (text, i); n > 0 && text[i] != 0)
        {
            out.append (text.data() + i, n);
            i += n;
        }
        else
        {
            out += replacement;
            ++i;
        }
    }

    return out;
}

// Printable ASCII that goes out as it is.
bool isPlain (unsigned char c)
{
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
}

void writeString (std::string_view raw, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    out.reserve (out.size() + raw.size() + 2);
    out += '"';

    for (std::size_t i = 0; i < raw.size();)
    {
        // A run of plain characters is appended whole: a list of thousands
        // of presets is mostly such runs.
        auto plainEnd = i;
        while (plainEnd < raw.size() && isPlain ((unsigned char) raw[plainEnd]))
            ++plainEnd;
        if (plainEnd > i)
        {
            out.append (raw.data() + i, plainEnd - i);
            i = plainEnd;
            continue;
        }

        const auto n = validSequenceAt (raw, i);
        const auto c = (unsigned char) raw[i];

        if (n == 0)
        {
            out += replacement;
            ++i;
            continue;
        }

        if (n == 1)
        {
            switch (c)
            {
                case '"':
                case '\\':
                    out += '\\';
                    out += char (c);
                    break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20 || c == 0x7f)
                    {
                        out += "\\u00";
                        out += hex[c >> 4];
                        out += hex[c & 15];
                    }
                    else
                    {
                        out += char (c);
                    }
            }
        }
        // U+2028 and U+2029 end a line in older script parsers.
        else if (n == 3 && c == 0xe2 && (unsigned char) raw[i + 1] == 0x80
                 && ((unsigned char) raw[i + 2] == 0xa8 || (unsigned char) raw[i + 2] == 0xa9))
        {
            out += (unsigned char) raw[i + 2] == 0xa8 ? "\\u2028" : "\\u2029";
        }
        else
        {
            out.append (raw.data() + i, n);
        }

        i += n;
    }

    out += '"';
}

void writeNumber (double d, std::string& out)
{
    if (! std::isfinite (d))
    {
        out += "null";
        return;
    }

    char buffer[32];
    const auto result = std::to_chars (buffer, buffer + sizeof buffer, d);
    out.append (buffer, result.ptr);
}

void writeValue (const juce::var& v, std::string& out)
{
    if (v.isBool())
        out += bool (v) ? "true" : "false";
    else if (v.isInt() || v.isInt64())
        out += std::to_string (juce::int64 (v));
    else if (v.isDouble())
        writeNumber (double (v), out);
    else if (v.isString())
        writeString (v.toString().toRawUTF8(), out);
    else if (auto* array = v.getArray())
    {
        out += '[';
        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out += ',';
            writeValue (array->getReference (i), out);
        }
        out += ']';
    }
    else if (auto* object = v.getDynamicObject())
    {
        out += '{';
        bool first = true;
        for (const auto& property : object->getProperties())
        {
            if (! first)
                out += ',';
            first = false;
            writeString (property.name.toString().toRawUTF8(), out);
            out += ':';
            writeValue (property.value, out);
        }
        out += '}';
    }
    else
        out += "null";
}

// Once the text is known to be valid UTF-8, every character the parser acts
// on is a single ASCII byte, and no byte of a longer sequence is one: the
// scan below reads bytes and decodes only where JUCE asks what is white space.
struct Scan
{
    std::string_view text;
    std::size_t pos = 0;

    bool atEnd() const { return pos >= text.size(); }
    char peek() const { return atEnd() ? '\0' : text[pos]; }
};

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

bool validUtf8WithoutNul (std::string_view text)
{
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    for (std::size_t i = 0; i < text.size();)
    {
        // Eight ASCII bytes without NUL at a time, as a page's JSON mostly is.
        if (i + 8 <= text.size())
        {
            std::uint64_t word;
            std::memcpy (&word, text.data() + i, 8);
            if ((word & highs) == 0 && ((word - ones) & ~word & highs) == 0)
            {
                i += 8;
                continue;
            }
        }
        const auto n = validSequenceAt (text, i);
        if (n == 0 || text[i] == 0)
            return false;
        i += n;
    }
    return true;
}

void skipWhitespace (Scan& in)
{
    while (! in.atEnd()
           && juce::CharacterFunctions::isWhitespace (*juce::CharPointer_UTF8 (in.text.data() + in.pos)))
        in.pos += validSequenceAt (in.text, in.pos);
}

// Up to the same quote; a backslash takes the character after it. The next
// quote is looked for again only once an escape has passed it, so a text of
// many escapes still costs one pass.
void skipString (Scan& in, char quote)
{
    const char* const end = in.text.data() + in.text.size();
    const char* p = in.text.data() + in.pos;
    const char* nextQuote = nullptr;
    while (p < end)
    {
        if (nextQuote == nullptr || nextQuote < p)
        {
            const void* q = std::memchr (p, quote, std::size_t (end - p));
            nextQuote = q != nullptr ? static_cast<const char*> (q) : end;
        }
        const void* escape = std::memchr (p, '\\', std::size_t (nextQuote - p));
        if (escape == nullptr)
        {
            p = nextQuote < end ? nextQuote + 1 : end;
            break;
        }
        p = static_cast<const char*> (escape) + 2;
    }
    in.pos = std::size_t (std::min (p, end) - in.text.data());
}

int skipDigits (Scan& in, bool countLeadingZeros)
{
    int count = 0;
    for (; isDigit (in.peek()); ++in.pos)
        if (count > 0 || countLeadingZeros || in.peek() != '0')
            ++count;
    return count;
}

// JUCE sums the digits before the point in an int64 and those of the
// exponent (leading zeros aside) in an int, without checking either.
bool skipNumber (Scan& in)
{
    if (skipDigits (in, true) > 18)
        return false;
    if (in.peek() == '.')
    {
        ++in.pos;
        skipDigits (in, true);
    }
    if (in.peek() == 'e' || in.peek() == 'E')
    {
        ++in.pos;
        if (in.peek() == '+' || in.peek() == '-')
            ++in.pos;
        if (skipDigits (in, false) > 9)
            return false;
    }
    return true;
}

bool everyStringReadsAsNumberSafely (const juce::var& v)
{
    if (v.isString())
        return jsonText::readsAsNumberSafely (v.toString());
    if (auto* array = v.getArray())
        return std::all_of (array->begin(), array->end(), everyStringReadsAsNumberSafely);
    if (auto* object = v.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (! everyStringReadsAsNumberSafely (property.value))
                return false;
    return true;
}
} // namespace

std::string jsonText::write (const juce::var& value)
{
    std::string out;
    writeValue (value, out);
    return out;
}

juce::String jsonText::fromUntrustedUtf8 (const void* data, std::size_t size)
{
    const auto mended = mendUtf8 (std::string_view (static_cast<const char*> (data), size));
    return juce::String::fromUTF8 (mended.data(), int (mended.size()));
}

bool jsonText::isValidUtf8WithoutNul (std::string_view text)
{
    return validUtf8WithoutNul (text);
}

bool jsonText::safeForParser (std::string_view text, int maxDepth)
{
    if (! validUtf8WithoutNul (text))
        return false;

    Scan in { text };
    skipWhitespace (in);
    if (in.peek() != '[' && in.peek() != '{')
        return true; // the parser refuses it before reading on

    int depth = 0;
    while (! in.atEnd())
    {
        const char c = in.peek();
        if (isDigit (c))
        {
            if (! skipNumber (in))
                return false;
            continue;
        }

        ++in.pos;
        if (c == '"' || c == '\'')
            skipString (in, c);
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            if (--depth == 0)
                return true; // the parser returns after its first value
        }
        else if (c == '-')
        {
            // The parser takes whatever follows the minus as a digit.
            skipWhitespace (in);
            if (! isDigit (in.peek()) || ! skipNumber (in))
                return false;
        }
    }

    return true;
}

bool jsonText::readsAsNumberSafely (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool minus = *p == '-';
    if (minus || *p == '+')
        ++p;

    // The whole number as JUCE's int readers sum it, wrapping.
    std::uint32_t low32 = 0;
    std::uint64_t low64 = 0;
    for (; p.isDigit(); ++p)
    {
        const auto digit = (std::uint32_t) (*p - '0');
        low32 = low32 * 10 + digit;
        low64 = low64 * 10 + digit;
    }
    if (minus && (low32 == 0x80000000u || low64 == 0x8000000000000000u))
        return false;

    if (*p == '.')
        for (++p; p.isDigit(); ++p) {}
    if (*p != 'e' && *p != 'E')
        return true;
    ++p;
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0')
        ++p;
    int digits = 0;
    for (; p.isDigit(); ++p)
        if (++digits > 9)
            return false;
    return true;
}

juce::var jsonText::parseChecked (const std::string& text, int maxDepth)
{
    juce::var value;
    if (! safeForParser (text, maxDepth)
        || juce::JSON::parse (juce::String::fromUTF8 (text.data(), int (text.size())), value).failed()
        || ! everyStringReadsAsNumberSafely (value))
        return {};
    return value;
}
