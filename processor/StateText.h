#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Reads a state block in the text form that JUCE's
// MemoryBlock::toBase64Encoding writes ("<byte count>.<characters>"), as
// LV2 hosts and the standalone program's settings file keep it.
// JUCE's own fromBase64Encoding sizes its block from the count before the dot
// before it checks anything: a negative or huge count throws std::bad_alloc.
//
// The count must be plain decimal digits and at most maxStateBlockBytes, and
// the characters after the dot must all be of JUCE's alphabet and hold every
// byte counted; characters beyond those are ignored, as JUCE ignores them.
// Returns "ok" with the bytes in `bytes` (when given), or a short refusal.
const char* decodeStateText (std::string_view text, std::vector<uint8_t>* bytes);

// The same check without the bytes: a text it passes decodes in JUCE's
// decoder to exactly the bytes decodeStateText gives.
inline const char* checkStateText (std::string_view text) { return decodeStateText (text, nullptr); }
