#pragma once

#include <juce_core/juce_core.h>

// The text a host shows for a parameter value, and its inverse for hosts that
// let the user type a value. Pure; callable from any thread.
juce::String parameterValueToText (int index, float value);

// Reads what parameterValueToText writes (also without its unit, and a choice
// by a unique beginning of its label); text it cannot read gives the default.
float parameterTextToValue (int index, const juce::String& text);

// x * 100 rounded half away from zero, then "%".
juce::String formatPercent (double x);
// "12.0 kHz" from 1000 Hz up, else whole hertz: "800 Hz".
juce::String formatFrequency (double hz);
