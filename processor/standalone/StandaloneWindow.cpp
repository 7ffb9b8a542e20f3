#include "processor/standalone/StandaloneWindow.h"

#include "processor/standalone/WindowFrame.h"

StandaloneWindow::StandaloneWindow (juce::PropertySet& settings)
    : juce::StandaloneFilterWindow (JucePlugin_Name,
                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                    &settings, false)
{
    keptWindow = nativeWindow();
    keepWindowInPlace (keptWindow);
    opening = getPosition();
}

StandaloneWindow::~StandaloneWindow()
{
    keepWindowInPlace (0);
}

unsigned long StandaloneWindow::nativeWindow() const
{
    auto* peer = getPeer();
    return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

void StandaloneWindow::moved()
{
    juce::StandaloneFilterWindow::moved();

    // A window made again (JUCE remakes it for some changes of style) is kept too.
    if (const auto window = nativeWindow(); window != keptWindow)
        keepWindowInPlace (keptWindow = window);

    // The manager placed the new window by its frame, so the window itself
    // came out lower than asked; once framed it goes where it was asked to.
    if (opening.has_value() && isVisible())
    {
        const auto place = placementOf (keptWindow);
        const auto corner = getScreenPosition();
        if (place.has_value() && juce::Desktop::getInstance().getDisplays().physicalToLogical (juce::Point<int> (place->first, place->second)) != corner)
        {
            const auto asked = *opening;
            opening.reset();
            if (corner != asked)
                setTopLeftPosition (asked);
        }
    }
}
