#pragma once

#include <cstddef>
#include <cstdint>

// Checks bytes in JUCE's binary ValueTree form before JUCE parses them: JUCE
// trusts the counts inside and reserves storage by them. Every count and size
// is held against the bytes present, nesting is limited, and the root's type
// must be `rootType`. Trailing bytes after the root tree are allowed, as JUCE
// ignores them. Returns "ok" or a short refusal.
const char* checkStateBlock (const void* data, size_t size, const char* rootType);

inline constexpr size_t maxStateBlockBytes = 8u << 20;
inline constexpr int maxStateBlockDepth = 16;
