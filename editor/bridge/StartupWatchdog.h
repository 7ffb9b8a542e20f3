#pragma once

#include <juce_core/juce_core.h>

// Decides, tick by tick until the page says "ready", whether the web view
// gets one rebuild or the fallback panel. Counts only time on screen, and a
// stalled message thread counts at most maxStepMs per tick.
class StartupWatchdog
{
public:
    static constexpr juce::uint32 maxStepMs = 500;
    static constexpr juce::uint32 limitMs = 10000;

    enum class Action
    {
        none,
        rebuild,
        showFallback
    };

    struct Decision
    {
        Action action = Action::none;
        juce::String reason; // for showFallback
    };

    // A web view was (re)built: count from zero again.
    void restart (juce::uint32 nowMs)
    {
        lastTickMs = nowMs;
        visibleMs = 0;
    }

    Decision tick (juce::uint32 nowMs, bool showing, bool panelShown, int resourcesServed);

    juce::uint32 visibleMs = 0;
    juce::uint32 lastTickMs = 0;
    bool rebuiltOnce = false;
};
