// The editor under Xvfb with the real helper and WebKitGTK: the time from
// creating the editor to the embedded page's first request, its "ready" and
// its page drawn whole: the very first opening (the tour not yet seen, as for
// a new user), with the helper to start, and with a page loaded ahead taken
// over (the helper serving another editor, or kept warm after the last one
// closed). And the round trip of one native event to the page and back.
#include "BenchSupport.h"

#include "tests/webview/TestSite.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
using Clock = std::chrono::steady_clock;

struct Opening
{
    double firstRequestMs = -1.0; // none when the page was loaded ahead
    double readyMs = -1.0;
    double drawnMs = -1.0;
    bool adopted = false;
};

Opening openAndWatch (QuillmereProcessor& processor, std::unique_ptr<QuillmereEditor>& editor)
{
    Opening o;
    const auto start = Clock::now();
    auto since = [&] { return std::chrono::duration<double, std::milli> (Clock::now() - start).count(); };

    editor = openEditor (processor);
    pumpUntil ([&] {
        if (o.firstRequestMs < 0.0 && editor->resourcesServed.load() > 0)
            o.firstRequestMs = since();
        if (o.readyMs < 0.0 && editor->pageReady)
            o.readyMs = since();
        return editor->webView->isPageDrawn();
    },
               hangGuardMs);

    if (editor->webView->isPageDrawn())
        o.drawnMs = since();
    o.adopted = editor->webView->showsAdoptedPage();
    return o;
}

void report (benchmark::State& state, const std::vector<Opening>& openings)
{
    double request = 0.0, ready = 0.0, drawn = 0.0, adopted = 0.0;
    int requested = 0;
    for (const auto& o : openings)
    {
        if (o.readyMs < 0.0 || o.drawnMs < 0.0)
            state.SkipWithError ("a page never said ready or never drew");
        if (o.firstRequestMs >= 0.0)
        {
            request += o.firstRequestMs;
            ++requested;
        }
        ready += o.readyMs;
        drawn += o.drawnMs;
        adopted += o.adopted ? 1.0 : 0.0;
    }

    const double n = double (openings.size());
    state.counters["first_request_ms"] = requested > 0 ? request / requested : -1.0;
    state.counters["ready_ms"] = ready / n;
    state.counters["drawn_ms"] = drawn / n;
    state.counters["taken_over"] = adopted / n;
}

// The first opening a user ever sees: nothing cached, no helper, the tour not
// yet seen (it opens a moment after the page). Its own cache folder.
void BM_EditorOpenFirstWithTour (benchmark::State& state)
{
    waitForNoHelper();
    const auto cache = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    const auto fresh = makeTempFolder ("quillmere-bench-first-");
    ::setenv ("XDG_CACHE_HOME", fresh.c_str(), 1);

    std::vector<Opening> openings;
    for (auto _ : state)
    {
        QuillmereProcessor processor;
        std::unique_ptr<QuillmereEditor> editor;
        openings.push_back (openAndWatch (processor, editor));
        state.SetIterationTime (openings.back().drawnMs / 1000.0);
        closeEditor (editor);
        waitForNoHelper();
    }
    report (state, openings);

    ::setenv ("XDG_CACHE_HOME", cache.toRawUTF8(), 1);
    juce::File (juce::String (fresh)).deleteRecursively();
}
BENCHMARK (BM_EditorOpenFirstWithTour)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);

void BM_EditorOpen (benchmark::State& state)
{
    enum Helper
    {
        cold,
        servingAnother,
        keptWarm
    };
    const auto helper = Helper (state.range (0));
    HelperConnection::setWarmTimeForTesting (helper == keptWarm ? 600000 : 1);
    waitForNoHelper();

    QuillmereProcessor processor, otherInstance;
    std::unique_ptr<QuillmereEditor> other;

    if (helper != cold)
    {
        openAndWatch (otherInstance, other);

        // Kept warm: the helper that served the last editor, now closed.
        if (helper == keptWarm)
            closeEditor (other);
    }

    std::vector<Opening> openings;
    for (auto _ : state)
    {
        if (helper == cold)
            waitForNoHelper();
        else
            pumpUntil ([] { return HelperConnection::getRunning() != nullptr && HelperConnection::getRunning()->hasStartedSparePage(); },
                       hangGuardMs);

        std::unique_ptr<QuillmereEditor> editor;
        openings.push_back (openAndWatch (processor, editor));
        state.SetIterationTime (openings.back().drawnMs / 1000.0);

        // The last one closed lets the helper go.
        if (openings.size() == size_t (state.max_iterations))
            HelperConnection::setWarmTimeForTesting (1);
        closeEditor (editor);
    }
    report (state, openings);

    if (other != nullptr)
        closeEditor (other);
    HelperConnection::setWarmTimeForTesting (1);
    waitForNoHelper();
}
BENCHMARK (BM_EditorOpen)->ArgName ("cold0_another1_warm2")->Arg (0)->Arg (1)->Arg (2)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

void BM_PageEventRoundTrip (benchmark::State& state)
{
    TestSite site;
    QuillmereEditor::setResourceLookup (site.provider());
    QuillmereProcessor processor;
    auto editor = openEditor (processor);

    if (! waitForReady (*editor))
        state.SkipWithError ("the page never said ready");

    int n = 0;

    for (auto _ : state)
    {
        ++n;
        const auto start = Clock::now();
        editor->webView->emitEventIfBrowserIsVisible ("vxTest", object ({ { "n", n } }));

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
