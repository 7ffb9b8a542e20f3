#pragma once

#include <cstddef>
#include <string_view>

// Screens the text of a settings file before JUCE's XML parser reads it. That
// parser recurses once per nesting level (and once per entity that expands to
// markup), so a file nested 100,000 deep overflows the stack at every start.
//
// A text passes when it is at most maxSettingsBytes of UTF-8 without NUL, has
// no document type, CDATA or processing instruction but the XML declaration
// at its start, uses only the predefined and short numeric entities, keeps
// '<' and '>' out of its tags' values, and no element lies deeper than
// maxDepth. Counted this way, the depth is never below the depth the
// parser reaches, whatever it makes of a damaged tag. The parser also
// copies a value once per entity in it: entities are bounded in number, and
// kept out of long values. Returns "ok", or a short refusal. Any thread.
inline constexpr std::size_t maxSettingsBytes = 16u << 20;
inline constexpr int maxSettingsDepth = 32;
inline constexpr int maxSettingsEntities = 4096;
inline constexpr std::size_t maxValueBytesWithEntities = 64u << 10;

const char* checkSettingsText (std::string_view text, int maxDepth = maxSettingsDepth);
