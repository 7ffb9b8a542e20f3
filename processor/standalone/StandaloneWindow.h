#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <optional>

// JUCE's standalone window, kept in place under a window manager that frames
// it (WindowFrame.h): a resize, or a page load that sets the size, no longer
// moves it down by the title bar, and it opens where it was left, not a
// title bar lower.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    explicit StandaloneWindow (juce::PropertySet& settings);
    ~StandaloneWindow() override;

    void moved() override;

private:
    unsigned long nativeWindow() const;

    unsigned long keptWindow = 0;
    // Where JUCE put the window before a manager framed it, until it has.
    std::optional<juce::Point<int>> opening;
};
