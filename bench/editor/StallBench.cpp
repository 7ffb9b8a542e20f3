// How long the editor holds the host's message thread, measured by a heartbeat
// on that thread: editors made and dropped unseen, opened (the first with no
// helper running), resized, hidden, shown, closed and destroyed, five cycles;
// and a stopped helper, a flood of resize requests and a web process that dies.
#include "BenchSupport.h"
#include "Heartbeat.h"

#include "tests/webview/TestSite.h"

#include "editor/bridge/WebViewFallback.h"
#include "editor/webview/HelperConnection.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <map>

namespace
{

// Runs five editor cycles in a single iteration. Each counter keeps the longest heartbeat lateness
// per cycle, split into cycle 0 (cold) and later cycles (warm), and each call name keeps its
// longest direct time across all cycles.
void BM_HostThreadStall_EditorCycles (benchmark::State& state)
{
    // The first open finds no helper running.
    HelperConnection::setWarmTimeForTesting (1);
    waitForNoHelper();
    // This is set before any editor exists, so the cycles run under 30000, while the value 1
    // applies only to the wait above.
    HelperConnection::setWarmTimeForTesting (30000);

    QuillmereProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    std::map<std::string, double> longest;
    // timed keeps the maximum per name. "resize" is timed twice per cycle and "throwaway" twice
    // too, so each entry is the longest of ten calls.
    auto timed = [&] (const std::string& name, const std::function<void()>& call) {
        longest[name] = std::max (longest[name], millisecondsOf (call));
    };

    for (auto _ : state)
    {
        // The heartbeat's thread starts posting as soon as it is built, so stalls during
        // construction are counted too.
        Heartbeat beat;

        for (int cycle = 0; cycle < 5; ++cycle)
        {
            for (int i = 0; i < 2; ++i)
                timed ("throwaway", [&] { std::make_unique<QuillmereEditor> (processor).reset(); });

            HostWindow host;
            std::unique_ptr<QuillmereEditor> editor;
            timed ("construct", [&] { editor = std::make_unique<QuillmereEditor> (processor); });
            timed ("attach", [&] {
                editor->setVisible (true);
                editor->addToDesktop (0, (void*) host.window);
            });

            // Skipping does not leave this cycle; the remaining steps still run.
            if (! waitForReady (*editor))
                state.SkipWithError ("the page never said ready");

            pumpFor (500);
            timed ("resize", [&] { editor->setSize (1600, 1041); });
            pumpFor (300);
            timed ("resize", [&] { editor->setSize (900, 598); });
            pumpFor (300);
            timed ("hide", [&] { host.setMapped (false); });
            pumpFor (300);
            timed ("show", [&] { host.setMapped (true); });
            pumpFor (300);
            timed ("close", [&] { editor->removeFromDesktop(); });
            timed ("destroy", [&] { editor.reset(); });
            pumpFor (300);

            // Cycle 0 writes stall_cold_ms and later cycles raise stall_warm_ms. Because beats are
            // reset after each cycle, every cycle's longest beat is its own.
            state.counters[cycle == 0 ? "stall_cold_ms" : "stall_warm_ms"] =
                std::max (state.counters[cycle == 0 ? "stall_cold_ms" : "stall_warm_ms"].value, beat.longestMs());
            state.counters["beat_p99_ms"] = std::max (state.counters["beat_p99_ms"].value, beat.percentileMs (99.0));
            beat.reset();
        }
    }

    // Reported once, after all cycles, as for example "call_resize_ms".
    for (const auto& [name, ms] : longest)
        state.counters["call_" + name + "_ms"] = ms;
}
BENCHMARK (BM_HostThreadStall_EditorCycles)->Iterations (1)->Unit (benchmark::kSecond);

// Opens one editor, then applies one fault chosen by the argument while a new heartbeat runs, and
// reports its longest and 99th-percentile lateness.
void BM_HostThreadStall_Faults (benchmark::State& state)
{
    enum Fault
    {
        stoppedHelper,
        resizeFlood,
        webProcessDies
    };
    // Arguments 0, 1 and 2 follow the enum's order, as the ArgName spells out.
    const auto fault = Fault (state.range (0));

    TestSite site;
    QuillmereEditor::setResourceLookup (site.provider());
    HelperConnection::setWarmTimeForTesting (1);
    waitForNoHelper();

    QuillmereProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    HostWindow host;
    auto editor = openEditor (processor, &host);

    if (! waitForReady (*editor))
        state.SkipWithError ("the page never said ready");

    pumpFor (500);
    // Read once after the page is ready; the stop and the child lookup both use this pid.
    const int helper = HelperConnection::getRunningProcessId();

    for (auto _ : state)
    {
        Heartbeat beat;
        pumpFor (200);
        // Drops the beats from the quiet lead-in, so stall_ms covers only the fault and what
        // follows it.
        beat.reset();

        if (fault == stoppedHelper)
        {
            ::kill (helper, SIGSTOP);
            // Frames go on at 30 a second into the stopped helper's socket
            // until it counts as lost.
            if (! pumpUntil ([&] { return editor->fallback != nullptr; }, hangGuardMs))
                state.SkipWithError ("the stopped helper was never lost");
        }
        else if (fault == resizeFlood)
        {
            constexpr int count = 20000;
            editor->webView->emitEventIfBrowserIsVisible (
                "vxFlood", object ({ { "count", count }, { "message", object ({ { "type", "resizeEditor" }, { "grow", true } }) } }));
            // The newest request's size. For count 20000: 900 + 19999 % 1500 = 1399 and 598 +
            // 19999 % 900 = 797.
            const int width = 900 + (count - 1) % 1500, height = 598 + (count - 1) % 900;
            if (! pumpUntil ([&] { return editor->getWidth() == width && editor->getHeight() == height; }, 120000))
                state.SkipWithError ("the newest size never came");
        }
        else
        {
            // Matches the 15-character name the kernel keeps for the web process.
            for (int pid : childProcesses (helper, "WebKitWebProces"))
                ::kill (pid, SIGKILL);
            if (! pumpUntil ([&] { return editor->fallback != nullptr; }, hangGuardMs))
                state.SkipWithError ("the panel never showed");
            // The button's handler is called directly. The dynamic_cast on a reference throws if
            // the fallback is some other type.
            dynamic_cast<WebViewFallback&> (*editor->fallback).tryAgainButton.onClick();
            if (! waitForReady (*editor))
                state.SkipWithError ("Try again brought no page");
        }

        pumpFor (500);
        state.counters["stall_ms"] = beat.longestMs();
        state.counters["beat_p99_ms"] = beat.percentileMs (99.0);
    }

    // Clearing the lookup and waiting for the helper to exit leaves the next benchmark starting
    // with no helper.
    closeEditor (editor);
    QuillmereEditor::setResourceLookup ({});
    waitForNoHelper();
}
BENCHMARK (BM_HostThreadStall_Faults)
    ->ArgName ("stopped0_flood1_webdies2")
    ->Arg (0)
    ->Arg (1)
    ->Arg (2)
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
} // namespace

namespace
{
// One resize of a shown editor, back and forth between two sizes, as a host
// resizing its window does.
void BM_EditorResize (benchmark::State& state)
{
    // The embedded page, or a still one.
    TestSite site;
    QuillmereEditor::setResourceLookup (state.range (0) == 0 ? WebResourceProvider {} : site.provider());
    QuillmereProcessor processor;
    // large flips before each call, so the calls ask for 1600×1041 and 1200×788 in turn, twenty
    // times each over 40 iterations.
    HostWindow host (1600, 1041);
    auto editor = openEditor (processor, &host);

    if (! waitForReady (*editor))
        state.SkipWithError ("the page never said ready");

    pumpFor (1000);
    bool large = false;

    for (auto _ : state)
    {
        large = ! large;
        // Only setSize is timed, converted from ms to seconds. The pump that follows it is left
        // out of the time.
        state.SetIterationTime (millisecondsOf ([&] { editor->setSize (large ? 1600 : 1200, large ? 1041 : 788); }) / 1000.0);
        pumpFor (100);
    }

    closeEditor (editor);
    QuillmereEditor::setResourceLookup ({});
}
BENCHMARK (BM_EditorResize)->ArgName ("embedded0_still1")->Arg (0)->Arg (1)->UseManualTime()->Iterations (40)->Unit (benchmark::kMillisecond);
} // namespace
