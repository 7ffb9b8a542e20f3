#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

// JSON for the page, and checks on JSON from it. JUCE's own writer escapes
// control characters in forms JSON does not have (BEL as \a), and its parser
// recurses once per nesting level; neither may meet outside bytes.
namespace jsonText
{
// Strict JSON of a var on one line: control characters as \u00XX, text that
// is not valid UTF-8 mended with U+FFFD, numbers that are not finite (and
// anything that is not data) as null. The page's JSON.parse accepts every
// result, whatever bytes the values came from.
std::string write (const juce::var& value);

// The bytes as a String, with every sequence that is not valid UTF-8
// replaced by U+FFFD.
juce::String fromUntrustedUtf8 (const void* data, std::size_t size);

// True for valid UTF-8 without NUL: no overlong form (which JUCE's decoder
// reads as the ASCII it spells), surrogate or code point past U+10FFFF.
bool isValidUtf8WithoutNul (std::string_view text);

// True when JUCE's JSON parser can read the text safely: the text is valid
// UTF-8 without NUL (so every character reads alike however the parser steps
// over it), no array or object it reaches lies deeper than maxDepth (strings
// in double or single quotes, as that parser reads them, hide brackets; the
// text after the first value is never read), and every number fits its
// parser (at most 18 digits before the point, exponents below ten digits, a
// digit after a minus). Anything else is refused unread.
bool safeForParser (std::string_view text, int maxDepth);

// True when JUCE reads the number at the start of the text without
// overflowing (as var reads a text as a double, an int, an int64 or a bool):
// an exponent of at most nine digits, and after a minus no whole number that
// reads as the smallest int or int64, which JUCE negates.
bool readsAsNumberSafely (const juce::String& text);

// The text parsed by JUCE's parser when safeForParser allows it and every
// string in it readsAsNumberSafely (the page's messages take numbers sent as
// text); void when refused or not JSON. Any thread.
juce::var parseChecked (const std::string& text, int maxDepth);
}
