/*
 * Adds up on-screen time and, once it passes limitMs without the panel shown, chooses the fallback
 * at once if any resource was served, otherwise one rebuild first and the fallback after that.
 */
#include "StartupWatchdog.h"

StartupWatchdog::Decision StartupWatchdog::tick (juce::uint32 nowMs, bool showing, bool panelShown,
                                                 int resourcesServed)
{
    // Unsigned difference: a counter that wrapped or went back counts maxStepMs.
    if (showing)
        visibleMs += juce::jmin ((juce::uint32) (nowMs - lastTickMs), maxStepMs);
    // Updated even while hidden, so hidden time is never counted later.
    lastTickMs = nowMs;

    if (panelShown || visibleMs <= limitMs)
        return {};

    if (resourcesServed != 0)
        return { Action::showFallback, "the page loaded but never started" };
    if (rebuiltOnce)
        return { Action::showFallback, "the web view never requested the page" };

    rebuiltOnce = true;
    return { Action::rebuild, {} };
}
