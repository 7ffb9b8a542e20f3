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

#include <X11/Xlib.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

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
// CPU seconds used so far by the process and every process below it (the
// helper, its web and network processes).
double cpuSecondsOfTree (int rootPid)
{
    std::map<int, std::pair<int, double>> processes; // pid -> parent, cpu seconds
    const double tick = double (::sysconf (_SC_CLK_TCK));

    if (DIR* proc = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (proc))
        {
            const int pid = std::atoi (entry->d_name);
            std::ifstream stat (std::string ("/proc/") + entry->d_name + "/stat");
            std::string line;

            if (pid <= 0 || ! std::getline (stat, line))
                continue;

            std::istringstream rest (line.substr (line.rfind (')') + 2));
            std::string field;
            std::vector<std::string> fields;
            while (rest >> field)
                fields.push_back (field);

            // Fields after the name: state, ppid, ..., utime (12th), stime (13th).
            if (fields.size() > 12)
                processes[pid] = { std::atoi (fields[1].c_str()), (std::atof (fields[11].c_str()) + std::atof (fields[12].c_str())) / tick };
        }
        ::closedir (proc);
    }

    double total = 0.0;
    for (const auto& [pid, info] : processes)
        for (int p = pid; p > 0 && processes.count (p) != 0; p = processes[p].first)
            if (p == rootPid)
            {
                total += info.second;
                break;
            }

    return total;
}

// Share of one core that the helper and its web processes use while the
// editor is shown and idle (frames without fresh meters), shown while audio
// plays (fresh frames at 30 per second), and inside a host window the host
// has hidden.
void BM_HelperCpuPerWallSecond (benchmark::State& state)
{
    enum Mode
    {
        shownIdle,
        shownPlaying,
        hidden
    };
    const auto mode = Mode (state.range (0));

    auto* display = XOpenDisplay (nullptr);
    const auto host = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 788, 0, 0, 0);
    XMapWindow (display, host);
    XSync (display, False);

    QuillmereProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto editor = std::make_unique<QuillmereEditor> (processor);
    editor->setVisible (true);
    editor->addToDesktop (0, (void*) host);

    if (! pumpUntil ([&] { return editor->pageReady; }, 20000))
        state.SkipWithError ("the page never said ready");

    // Audio in real time on a thread of its own, as a host's would be.
    std::atomic<bool> playing { mode == shownPlaying };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random;
        while (playing)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * ((i % 128) < 8 ? 1.0f : 0.05f));
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds (10667));
        }
    });

    if (mode == hidden)
    {
        XUnmapWindow (display, host);
        XSync (display, False);
    }

    pumpFor (2000); // settle
    const int pid = HelperConnection::getRunningProcessId();

    for (auto _ : state)
    {
        const auto startCpu = cpuSecondsOfTree (pid);
        const auto start = Clock::now();
        pumpFor (5000);
        const auto wall = std::chrono::duration<double> (Clock::now() - start).count();
        state.counters["core_percent"] = 100.0 * (cpuSecondsOfTree (pid) - startCpu) / wall;
        state.SetIterationTime (wall);
    }

    playing = false;
    audio.join();
    editor->removeFromDesktop();
    editor.reset();
    XDestroyWindow (display, host);
    XCloseDisplay (display);
}
BENCHMARK (BM_HelperCpuPerWallSecond)->ArgName ("shownIdle0_playing1_hidden2")->Arg (0)->Arg (1)->Arg (2)->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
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
