#include "processor/standalone/StandaloneWindow.h"

StandaloneWindow::StandaloneWindow (juce::PropertySet& settings)
    : juce::StandaloneFilterWindow (JucePlugin_Name,
                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                    &settings, false)
{
}
