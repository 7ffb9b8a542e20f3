#include "JuceConnection.h"

// JUCE's X types stay in this file: X's macros clash with other headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

void* juceConnection()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}
