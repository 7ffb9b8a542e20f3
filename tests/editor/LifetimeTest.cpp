// A VST3 host may shut JUCE down when its last instance goes and start it
// again for the next one, and it may release an editor the moment it made it.
// Two JUCE lifetimes in one process, each opening and closing editors: nothing
// of the first may be touched in the second, and every helper is reaped.
#include "tests/webview/TestSite.h"
#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "editor/webview/ChildReaper.h"
#include "editor/webview/HelperConnection.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
// Only our helpers count: a "gsettings" child JUCE left behind is reaped
// by the reaper too, but only once an editor has ticked.
bool noChildLeft()
{
    return helperChildren().empty();
}

// One lifetime of JUCE: editors opened and closed the ways hosts do.
void runOneLifetime (int round)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TestSite site;
    QuillmereEditor::setResourceLookup (site.provider());

    {
        QuillmereProcessor processor;

        // Made and released at once, as a host does to learn that an editor exists.
        std::make_unique<QuillmereEditor> (processor).reset();

        auto editor = std::make_unique<QuillmereEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (pumpUntil ([&] { return editor->pageReady; }, hangGuardMs)) << "round " << round;

        editor->removeFromDesktop();
        editor.reset();

        // And once more without a window at all.
        std::make_unique<QuillmereEditor> (processor).reset();
    }

    QuillmereEditor::setResourceLookup ({});
    pumpFor (100);
}

// A private display and cache folder, and the helper's warm time, for one test.
struct Session
{
    explicit Session (int warmTimeMs)
    {
        started = x.start();
        ::setenv ("XDG_CACHE_HOME", cache.c_str(), 1);
        HelperConnection::setWarmTimeForTesting (warmTimeMs);
    }

    ~Session() { juce::File (juce::String (cache)).deleteRecursively(); }

    XvfbSession x;
    bool started = false;
    const std::string cache = makeTempFolder ("quillmere-lifetime-cache-");
};

// With JUCE shut down nothing runs its message loop: waits on this thread
// until every helper has been reaped, none left behind as a zombie.
void expectNoChildLeft()
{
    const auto until = juce::Time::getMillisecondCounter() + juce::uint32 (hangGuardMs);
    while (! noChildLeft() && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (20);

    for (const auto& child : helperChildren())
        ADD_FAILURE() << "child left: " << child;
    EXPECT_EQ (childReaper::pending(), 0);
}

TEST (EditorLifetime, TwoJuceLifetimesOpenAndCloseEditorsAndReapEveryHelper)
{
    Session session (100);
    ASSERT_TRUE (session.started);

    runOneLifetime (1);
    runOneLifetime (2);
    expectNoChildLeft();
}

// A host removing its last instance shuts JUCE down, and may start it again
// for the next one: the helper stays warm across that, with a page loaded
// ahead that the next editor takes over, and ends by itself after its warm time.
TEST (EditorLifetime, TheHelperOutlivesAJuceShutdownForItsWarmTimeAndTheNextEditorTakesItsPage)
{
    Session session (60000);
    ASSERT_TRUE (session.started);
    TestSite site;
    int helper = 0;

    {
        juce::ScopedJuceInitialiser_GUI gui;
        QuillmereEditor::setResourceLookup (site.provider());
        QuillmereProcessor processor;
        auto editor = std::make_unique<QuillmereEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return editor->pageReady && editor->webView->isPageDrawn(); }, hangGuardMs));
        ASSERT_TRUE (pumpUntil ([] { return HelperConnection::getRunning()->hasStartedSparePage(); }, hangGuardMs));
        helper = HelperConnection::getRunningProcessId();
        editor->removeFromDesktop();
        editor.reset();

        // The embedding goes once the calls queued before it have run.
        pumpFor (100);
    }

    EXPECT_TRUE (processIsAlive (helper)) << "the helper ended with JUCE";

    {
        juce::ScopedJuceInitialiser_GUI gui;
        QuillmereProcessor processor;
        auto editor = std::make_unique<QuillmereEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return editor->pageReady; }, hangGuardMs));
        EXPECT_EQ (HelperConnection::getRunningProcessId(), helper);
        EXPECT_TRUE (editor->webView->showsAdoptedPage());
        EXPECT_EQ (editor->resourcesServed.load(), 0);

        // A page loaded ahead again goes outside JUCE with the helper, and is
        // still held when the process ends.
        ASSERT_TRUE (pumpUntil ([] { return HelperConnection::getRunning()->hasStartedSparePage(); }, hangGuardMs));
        HelperConnection::setWarmTimeForTesting (100);
        editor->removeFromDesktop();
        editor.reset();
        QuillmereEditor::setResourceLookup ({});
        pumpFor (100);
    }

    // Outside JUCE the helper ends by itself and is reaped all the same.
    expectNoChildLeft();
    EXPECT_FALSE (processIsAlive (helper));
}
} // namespace
