/*
 * Scans a settings text once, from left to right. It tracks whether it is inside a tag, how deep
 * the open elements are and how many entities it has seen. It refuses at the first construct that
 * could drive JUCE's parser into deep recursion or repeated copying. pastEntity accepts only the
 * five predefined entities and bounded decimal or hex character references.
 */
#include "processor/standalone/SettingsText.h"

#include "editor/webview/JsonText.h"

#include <algorithm>
#include <cctype>

namespace
{
bool startsWith (std::string_view text, std::size_t at, std::string_view prefix)
{
    return text.compare (at, prefix.size(), prefix) == 0;
}

// Past the end of an entity the parser expands to one character, or npos.
// Other names are looked up in a document type, or read back as markup.
std::size_t pastEntity (std::string_view text, std::size_t at)
{
    for (const std::string_view name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (startsWith (text, at, name))
            return at + name.size();

    if (! startsWith (text, at, "&#"))
        return std::string_view::npos;
    auto i = at + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;
    // The parser sums the digits in an int: short numbers only.
    const auto digitsStart = i;
    while (i < text.size() && (hex ? std::isxdigit ((unsigned char) text[i]) : std::isdigit ((unsigned char) text[i])))
        ++i;
    const auto digits = i - digitsStart;
    // "&#65;" has two digits and returns the index past ';'. "&#;" has no digits and is refused.
    // Eight decimal digits are refused; the caps keep the value at most 9,999,999 or 0xFFFFFF,
    // both within an int.
    if (digits == 0 || digits > (hex ? 6u : 7u) || i >= text.size() || text[i] != ';')
        return std::string_view::npos;
    return i + 1;
}
} // namespace

const char* checkSettingsText (std::string_view text, int maxDepth)
{
    if (text.size() > maxSettingsBytes)
        return "refused too large";
    // An overlong form would read as the markup it spells.
    if (! jsonText::isValidUtf8WithoutNul (text))
        return "refused not UTF-8";

    constexpr auto none = std::string_view::npos;
    std::size_t i = text.find_first_not_of (" \t\r\n");
    // Only a declaration at the start, after whitespace, is skipped; one anywhere else is refused
    // as a declaration below.
    if (i != none && startsWith (text, i, "<?xml"))
    {
        const auto end = text.find ("?>", i);
        i = end == none ? text.size() : end + 2;
    }

    int depth = 0, entities = 0;
    bool inTag = false;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '&')
        {
            const auto past = pastEntity (text, i);
            if (past == none)
                return "refused an entity";
            if (++entities > maxSettingsEntities)
                return "refused too many entities";
            // Set one short, so that the loop's ++i lands just past the entity.
            i = past - 1;
        }
        else if (inTag)
        {
            if (c == '"' || c == '\'')
            {
                const auto close = text.find (c, i + 1);
                // A value runs to the next matching quote, or to the end of the text when there is
                // none.
                const auto value = text.substr (i + 1, close == none ? none : close - i - 1);
                if (value.find_first_of ("<>") != none)
                    return "refused markup in a value";
                for (auto k = value.find ('&'); k != none; k = value.find ('&', k + 1))
                {
                    if (pastEntity (value, k) == none)
                        return "refused an entity";
                    // The length matters only once a value holds an entity: a 70,000-byte value
                    // with no entity passes, and the same value with one &amp; is refused.
                    if (value.size() > maxValueBytesWithEntities)
                        return "refused entities in a long value";
                    if (++entities > maxSettingsEntities)
                        return "refused too many entities";
                }
                if (close == none)
                    break;
                i = close;
            }
            else if (c == '<')
            {
                return "refused markup in a tag";
            }
            else if (c == '>')
            {
                inTag = false;
                // A self-closing "<a/>" takes back the level its '<' added; i is at least 1 here
                // because a tag opened before it.
                if (text[i - 1] == '/')
                    --depth;
            }
        }
        else if (c == '<')
        {
            if (startsWith (text, i, "<!--"))
            {
                const auto end = text.find ("-->", i + 4);
                if (end == none)
                    break;
                // A comment is skipped whole, entities and all; an unclosed one ends the scan.
                i = end + 2;
            }
            else if (startsWith (text, i, "<!") || startsWith (text, i, "<?"))
            {
                return "refused a declaration";
            }
            else if (startsWith (text, i, "</"))
            {
                // Whatever follows up to '>' closes the element, as the parser reads it.
                depth = std::max (0, depth - 1);
                const auto end = text.find ('>', i);
                if (end == none)
                    break;
                i = end;
            }
            else
            {
                // Each opening tag counts a level before its attributes are read: with maxDepth
                // 32, the 33rd nested opening tag is refused.
                if (++depth > maxDepth)
                    return "refused too deep";
                inTag = true;
            }
        }
    }
    return "ok";
}
