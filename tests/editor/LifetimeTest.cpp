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

TEST (EditorLifetime, TwoJuceLifetimesOpenAndCloseEditorsAndReapEveryHelper)
{
    XvfbSession x;
    ASSERT_TRUE (x.start());

    const auto cache = makeTempFolder ("quillmere-lifetime-cache-");
    ::setenv ("XDG_CACHE_HOME", cache.c_str(), 1);

    runOneLifetime (1);
    runOneLifetime (2);

    // With JUCE shut down nothing runs its message loop: the helpers are
    // still reaped, none is left behind as a zombie.
    const auto until = juce::Time::getMillisecondCounter() + juce::uint32 (hangGuardMs);
    while (! noChildLeft() && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (20);

    for (const auto& child : helperChildren())
        ADD_FAILURE() << "child left: " << child;
    EXPECT_EQ (childReaper::pending(), 0);

    juce::File (juce::String (cache)).deleteRecursively();
}
} // namespace
