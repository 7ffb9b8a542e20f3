#pragma once

#include <cstddef>
#include <cstdint>

// Checks bytes in JUCE's binary ValueTree form before JUCE parses them: JUCE
// trusts the counts inside and reserves storage by them. Every count and size
// is held against the bytes present, nesting and the number of properties,
// trees and array items are limited, and the root's type must be `rootType`. Trailing bytes after the root tree are allowed, as JUCE
// ignores them. Returns "ok" or a short refusal.
const char* checkStateBlock (const void* data, size_t size, const char* rootType);

inline constexpr size_t maxStateBlockBytes = 8u << 20;
inline constexpr int maxStateBlockDepth = 16;

// The product's own state holds a few dozen properties and trees and no
// array. JUCE adds each property by a linear search and allocates each tree
// and array item, so a block of many small ones takes minutes to read.
inline constexpr size_t maxStateBlockProperties = 1024; // in the whole block
inline constexpr size_t maxStateBlockTrees = 1024;      // the root and every tree below it
inline constexpr size_t maxStateBlockArrayItems = 1024; // in all arrays together
