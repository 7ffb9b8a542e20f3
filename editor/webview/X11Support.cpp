#include "DisplayCheck.h"

// X11's own headers come only into this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

bool hasXDisplay()
{
    if (! juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        return false;

    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr;
}
