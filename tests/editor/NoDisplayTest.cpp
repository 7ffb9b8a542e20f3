// A host may create the editor with no display at all: the editor shows its
// fallback and the host lives on.
#include "editor/QuillmereEditor.h"
#include "editor/webview/HelperConnection.h"
#include "processor/QuillmereProcessor.h"

#include <gtest/gtest.h>

TEST (EditorWithoutDisplay, ShowsTheFallbackAndStartsNoHelper)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty());

    QuillmereProcessor processor;
    {
        QuillmereEditor editor (processor);
        EXPECT_NE (editor.fallback, nullptr);
        EXPECT_EQ (editor.loadError, "no X display");
        EXPECT_EQ (HelperConnection::getRunningProcessId(), 0);

        // Timer ticks and events before the page is ready touch nothing that is not there.
        editor.timerCallback();
        editor.webView->emitEventIfBrowserIsVisible ("vxRestore", juce::var());
    }
}
