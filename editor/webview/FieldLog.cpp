#include "FieldLog.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void fieldLog (const std::string& what)
{
    const char* setting = std::getenv ("QUILLMERE_LOG");
    if (setting == nullptr || *setting == 0 || std::strcmp (setting, "0") == 0)
        return;

    // One write per line, so lines from several threads do not interleave.
    const auto line = "quillmere: " + what + "\n";
    std::fputs (line.c_str(), stderr);
}

void fieldLog (const juce::String& what)
{
    fieldLog (what.toStdString());
}
