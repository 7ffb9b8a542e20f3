// The editor under Xvfb with the real helper and WebKitGTK: the time from
// creating the editor to the embedded page's "ready" and to its first drawn
// frame (with the helper to start, with one serving another editor, and with
// one kept warm after the last editor closed), and the round trip of one
// native event to the page and of the page's answer back.
#include "tests/webview/TestSite.h"
#include "tests/webview/XvfbSession.h"

#include "editor/QuillmereEditor.h"
#include "editor/webview/HelperConnection.h"
#include "processor/QuillmereProcessor.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The colour the editor's own window shows at a point.
juce::uint32 windowPixel (QuillmereEditor& editor, int x, int y)
{
    auto* peer = editor.getPeer();
    auto* display = XOpenDisplay (nullptr);
    juce::uint32 pixel = 0;

    if (peer != nullptr && display != nullptr)
        if (auto* image = XGetImage (display, (Window) peer->getNativeHandle(), x, y, 1, 1, AllPlanes, ZPixmap))
        {
            pixel = juce::uint32 (XGetPixel (image, 0, 0)) & 0xffffff;
            XDestroyImage (image);
        }

    if (display != nullptr)
        XCloseDisplay (display);
    return pixel;
}

void BM_EditorOpen (benchmark::State& state)
{
    enum Helper
    {
        cold,
        servingAnother,
        keptWarm
    };
    const auto helper = Helper (state.range (0));
    HelperConnection::setWarmTimeForTesting (helper == keptWarm ? 60000 : 1);

    QuillmereProcessor processor, otherInstance;
    std::unique_ptr<QuillmereEditor> other;

    if (helper != cold)
    {
        other = openEditor (otherInstance);
        pumpUntil ([&] { return other->pageReady; }, 60000);

        // Kept warm: the helper that served the last editor, now closed.
        if (helper == keptWarm)
            closeEditor (other);
    }

    double requestSum = 0.0, readySum = 0.0, drawnSum = 0.0;
    int drawnCount = 0;

    for (auto _ : state)
    {
        if (helper == cold)
            pumpUntil ([] { return HelperConnection::getRunningProcessId() == 0 && helperChildren().empty(); }, 60000);

        const auto start = Clock::now();
        auto editor = openEditor (processor);
        const auto background = editor->webView->getBackgroundColour().getARGB() & 0xffffffu;
        const bool requested = pumpUntil ([&] { return editor->resourcesServed.load() > 0; }, 60000);
        const auto requestSeconds = std::chrono::duration<double> (Clock::now() - start).count();
        const bool ready = requested && pumpUntil ([&] { return editor->pageReady; }, 60000);
        const auto readySeconds = std::chrono::duration<double> (Clock::now() - start).count();

        // Drawn: the screen's housing, 20 pixels inside its corner, shows
        // something else than the background the window opened in.
        const bool drawn = pumpUntil ([&] { return windowPixel (*editor, 36, 86) != background; }, 60000);
        const auto drawnSeconds = std::chrono::duration<double> (Clock::now() - start).count();

        if (! ready)
            state.SkipWithError ("the page never said ready");

        state.SetIterationTime (drawnSeconds);
        readySum += readySeconds;
        requestSum += requestSeconds;
        if (drawn)
        {
            drawnSum += drawnSeconds;
            ++drawnCount;
        }
        closeEditor (editor);
    }

    state.counters["first_request_ms"] = 1000.0 * requestSum / double (state.iterations());
    state.counters["ready_ms"] = 1000.0 * readySum / double (state.iterations());
    state.counters["drawn_ms"] = drawnCount > 0 ? 1000.0 * drawnSum / drawnCount : -1.0;

    if (other != nullptr)
        closeEditor (other);
}
BENCHMARK (BM_EditorOpen)->ArgName ("cold0_another1_warm2")->Arg (0)->Arg (1)->Arg (2)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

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
