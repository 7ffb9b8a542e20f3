#pragma once

#include <juce_core/juce_core.h>

// Lenient readers for the keys of a page message: a payload that is not an
// object or a missing key gives the default; a number that is not finite is
// treated as missing, so it never reaches the processor or an int conversion.
juce::String readText (const juce::var& message, const juce::Identifier& key, const juce::String& fallback = {});
double readNumber (const juce::var& message, const juce::Identifier& key, double fallback);
bool readBool (const juce::var& message, const juce::Identifier& key, bool fallback);
const juce::var* findKey (const juce::var& message, const juce::Identifier& key);

// A var as a double the way var converts it, or nothing when not finite.
bool toFiniteDouble (const juce::var& value, double& result);
