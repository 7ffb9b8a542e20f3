#pragma once

#include <string>

namespace juce
{
class String;
}

// An opt-in log for the field: with QUILLMERE_LOG set (to anything but empty
// or "0") each call writes one line "quillmere: <what>" to standard error.
// Off by default. Never called on the audio thread. The plain form uses
// nothing of JUCE's, for the child reaper's thread.
void fieldLog (const std::string& what);
void fieldLog (const juce::String& what);
