/*
 * Tests StartupWatchdog, which adds up the time the editor is shown after restart. Once that time
 * passes ten seconds, it decides to rebuild or to show the fallback panel. The Clock helper ticks
 * every 33 ms from 5000 until the watchdog decides something, and other tests call tick by hand to
 * probe exact totals. The restart before a second run clears the time shown but keeps rebuiltOnce,
 * so a second expiry gives the panel.
 */
#include "editor/bridge/StartupWatchdog.h"

#include <gtest/gtest.h>

namespace
{
using Action = StartupWatchdog::Action;

// Ticks every 33 ms of a fake clock until something happens or `limitMs` passes.
struct Clock
{
    StartupWatchdog dog;
    juce::uint32 now = 5000;

    Clock() { dog.restart (now); }

    // The third tick argument is always false here. served is passed as the count of page requests
    // the view made.
    StartupWatchdog::Decision runFor (juce::uint32 ms, bool showing = true, int served = 0)
    {
        // end is fixed when the loop starts. Because now steps by 33, the last tick can land up to
        // 32 ms past end.
        for (juce::uint32 end = now + ms; now < end;)
        {
            now += 33;
            auto d = dog.tick (now, showing, false, served);
            if (d.action != Action::none)
                return d;
        }
        return {};
    }
};

TEST (StartupWatchdogTest, HiddenEditorNeverExpires)
{
    Clock c;
    EXPECT_EQ (c.runFor (60000, false).action, Action::none);
    // Hidden ticks add no time at all.
    EXPECT_EQ (c.dog.visibleMs, 0u);
}

TEST (StartupWatchdogTest, ActsOnlyAfterMoreThanTenSecondsOnScreen)
{
    StartupWatchdog dog;
    dog.restart (0);
    EXPECT_EQ (dog.tick (500, true, false, 1).action, Action::none);
    // The tick at 1000 adds 500 ms, bringing the total to exactly 10000. That tick must not act,
    // while one more millisecond does.
    dog.visibleMs = 9500;
    EXPECT_EQ (dog.tick (1000, true, false, 1).action, Action::none); // exactly 10000
    auto d = dog.tick (1001, true, false, 1);
    EXPECT_EQ (d.action, Action::showFallback);
    EXPECT_EQ (d.reason, "the page loaded but never started");
    // A view that requested the page goes straight to the panel without a rebuild.
    EXPECT_FALSE (dog.rebuiltOnce);
}

TEST (StartupWatchdogTest, StallsAndBackwardClocksCountHalfASecond)
{
    StartupWatchdog dog;
    dog.restart (1000);
    // A gap of 8000 ms after restart counts as only 500.
    dog.tick (9000, true, false, 0);
    EXPECT_EQ (dog.visibleMs, 500u);
    // A clock that runs backwards also counts as 500.
    dog.tick (8000, true, false, 0);
    EXPECT_EQ (dog.visibleMs, 1000u);
    // A hidden tick adds nothing but still moves lastTickMs forward.
    dog.tick (8033, false, false, 0);
    EXPECT_EQ (dog.visibleMs, 1000u);
    EXPECT_EQ (dog.lastTickMs, 8033u);
}

TEST (StartupWatchdogTest, NothingRequestedRebuildsOnceThenShowsThePanel)
{
    Clock c;
    // With no requests, the first expiry asks for a rebuild and sets rebuiltOnce.
    auto first = c.runFor (20000);
    ASSERT_EQ (first.action, Action::rebuild);
    EXPECT_TRUE (c.dog.rebuiltOnce);

    c.dog.restart (c.now);
    auto second = c.runFor (20000);
    // After the rebuild, a second expiry shows the panel and names the missing request.
    EXPECT_EQ (second.action, Action::showFallback);
    EXPECT_EQ (second.reason, "the web view never requested the page");
}

TEST (StartupWatchdogTest, RebuiltViewThatRequestedSomethingShowsLoadedButNeverStarted)
{
    Clock c;
    ASSERT_EQ (c.runFor (20000).action, Action::rebuild);
    c.dog.restart (c.now);
    EXPECT_EQ (c.runFor (20000, true, 3).reason, "the page loaded but never started");
}

TEST (StartupWatchdogTest, IdleWhilePanelShownButStillCounting)
{
    StartupWatchdog dog;
    dog.restart (0);
    dog.visibleMs = 20000;
    // With the third argument true and time already past the limit, no action is taken, yet the 33
    // ms are still added.
    EXPECT_EQ (dog.tick (33, true, true, 0).action, Action::none);
    EXPECT_EQ (dog.visibleMs, 20033u);
}
} // namespace
