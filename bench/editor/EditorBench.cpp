// The editor under Xvfb with the real helper and WebKitGTK: the time from
// creating the editor to the page's "ready" (with the helper to start, and
// with one already running), and the round trip of one native event to the
// page and of the page's answer back.
#include "tests/webview/TestSite.h"
#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "editor/webview/HelperConnection.h"
#include "processor/QuillmereProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
using Clock = std::chrono::steady_clock;

std::unique_ptr<QuillmereEditor> openEditor (QuillmereProcessor& processor)
{
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

void closeEditor (std::unique_ptr<QuillmereEditor>& editor)
{
    editor->removeFromDesktop();
    editor.reset();
}

void BM_EditorToReady (benchmark::State& state)
{
    const bool helperRunning = state.range (0) != 0;
    TestSite site;
    QuillmereEditor::setResourceLookup (site.provider());
    QuillmereProcessor processor, otherInstance;

    // Another instance's editor keeps the helper running for the warm case.
    std::unique_ptr<QuillmereEditor> keeper;

    if (helperRunning)
    {
        keeper = openEditor (otherInstance);
        pumpUntil ([&] { return keeper->pageReady; }, 20000);
    }

    for (auto _ : state)
    {
        if (! helperRunning)
            pumpUntil ([] { return HelperConnection::getRunningProcessId() == 0; }, 15000);

        const auto start = Clock::now();
        auto editor = openEditor (processor);
        const bool ready = pumpUntil ([&] { return editor->pageReady; }, 20000);
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();

        if (! ready)
            state.SkipWithError ("the page never said ready");

        state.SetIterationTime (seconds);
        closeEditor (editor);
    }

    if (keeper != nullptr)
        closeEditor (keeper);

    QuillmereEditor::setResourceLookup ({});
}
BENCHMARK (BM_EditorToReady)->ArgName ("helperRunning")->Arg (0)->Arg (1)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

void BM_PageEventRoundTrip (benchmark::State& state)
{
    TestSite site;
    QuillmereEditor::setResourceLookup (site.provider());
    QuillmereProcessor processor;
    auto editor = openEditor (processor);

    if (! pumpUntil ([&] { return editor->pageReady; }, 20000))
        state.SkipWithError ("the page never said ready");

    int n = 0;

    for (auto _ : state)
    {
        ++n;
        const auto start = Clock::now();

        auto* event = new juce::DynamicObject();
        event->setProperty ("n", n);
        editor->webView->emitEventIfBrowserIsVisible ("vxTest", juce::var (event));

        // The test page answers with n + 1 as its page state, which the editor stores.
        const bool back = pumpUntil ([&] { return int (juce::JSON::parse (processor.getUiState())["n"]) == n + 1; }, 5000);
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - start).count());

        if (! back)
        {
            state.SkipWithError ("the answer never came back");
            break;
        }
    }

    closeEditor (editor);
    QuillmereEditor::setResourceLookup ({});
}
BENCHMARK (BM_PageEventRoundTrip)->UseManualTime()->Iterations (200)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    const auto cache = makeTempFolder ("quillmere-bench-cache-");
    ::setenv ("XDG_CACHE_HOME", cache.c_str(), 1);

    XvfbSession x;

    if (! x.start())
        return 1;

    {
        juce::ScopedJuceInitialiser_GUI gui;
        benchmark::RunSpecifiedBenchmarks();
        pumpFor (500);
    }

    benchmark::Shutdown();
    juce::File (juce::String (cache)).deleteRecursively();
    return 0;
}
