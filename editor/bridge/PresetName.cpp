#include "PresetName.h"

#include <glib.h>

namespace
{
bool isForbidden (juce::juce_wchar c)
{
    return juce::String (R"(\/:*?"<>|)").containsChar (c);
}

// The white space the page's regular expressions know (\s).
bool isBlank (juce::juce_wchar c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0xa0 || c == 0x1680
           || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029
           || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}

bool isControl (juce::juce_wchar c)
{
    return c < 0x20 || c == 0x7f;
}

juce::String trimBlanks (const juce::String& s)
{
    auto start = s.getCharPointer();
    while (! start.isEmpty() && isBlank (*start))
        ++start;

    juce::String rest (start);
    int end = rest.length();
    while (end > 0 && isBlank (rest[end - 1]))
        --end;

    return rest.substring (0, end);
}

int utf16Units (juce::juce_wchar c)
{
    return c >= 0x10000 ? 2 : 1;
}
} // namespace

juce::String sanitisePresetName (const juce::String& name)
{
    // Tabs and line breaks become blanks first, so "a\tb" keeps its two words
    // apart; every other control character goes.
    juce::String collapsed;
    bool lastWasBlank = false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto c = *p;
        if (isForbidden (c))
            continue;
        if (isBlank (c))
        {
            if (! lastWasBlank)
                collapsed << ' ';
            lastWasBlank = true;
            continue;
        }
        if (isControl (c))
            continue;

        collapsed << juce::String::charToString (c);
        lastWasBlank = false;
    }

    auto cleaned = trimBlanks (collapsed);

    // Dots and blanks in any mix, so ". .name" cannot leave a hidden file name.
    int firstKept = 0;
    while (cleaned[firstKept] == '.' || cleaned[firstKept] == ' ')
        ++firstKept;
    cleaned = cleaned.substring (firstKept);

    // Cut on a whole character: a surrogate pair counts two units on the page.
    juce::String cut;
    int units = 0;
    for (auto p = cleaned.getCharPointer(); ! p.isEmpty(); ++p)
    {
        units += utf16Units (*p);
        if (units > maxPresetNameUnits)
            break;
        cut << juce::String::charToString (*p);
    }

    return trimBlanks (cut);
}

namespace
{
// Windows-1252 from 0x80 to 0x9f; its five unused bytes read as U+FFFD.
constexpr char16_t windows1252High[] = u"\u20ac\ufffd\u201a\u0192\u201e\u2026\u2020\u2021"
                                       u"\u02c6\u2030\u0160\u2039\u0152\ufffd\u017d\ufffd"
                                       u"\ufffd\u2018\u2019\u201c\u201d\u2022\u2013\u2014"
                                       u"\u02dc\u2122\u0161\u203a\u0153\ufffd\u017e\u0178";

juce::juce_wchar windows1252 (unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xa0)
        return windows1252High[byte - 0x80];
    return byte == 0 ? 0xfffd : byte;
}
} // namespace

juce::String readableFileName (std::string_view bytes)
{
    juce::String text;
    const char* p = bytes.data();
    auto left = (gssize) bytes.size();
    while (left > 0)
    {
        const gchar* end = nullptr;
        g_utf8_validate (p, left, &end);
        text += juce::String::fromUTF8 (p, (int) (end - p));
        left -= end - p;
        if (left == 0)
            break;
        text += juce::String::charToString (windows1252 ((unsigned char) *end));
        p = end + 1;
        --left;
    }
    return text;
}
