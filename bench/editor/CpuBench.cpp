// What a shown editor costs the machine, against an anchor in the same helper
// at the same view size: the anchor page is one 560x420 canvas redrawn 30
// times a second. Ours is measured shown and playing, shown and idle, and
// inside a host window the host has hidden; the measurements take turns, so
// a change in the machine's load falls on all of them alike. Every figure is
// split by process: the helper, its web and network processes, the X server
// of the benchmarks' display (which draws for them) and the host's message
// thread (the editor itself). And the memory of the helper, web and network
// processes with one editor open and with four.
#include "BenchSupport.h"
#include "ProcessStats.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <thread>

namespace
{
const char* const anchorPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; background: #17161a; overflow: hidden; }
canvas { position: absolute; left: 320px; top: 184px; width: 560px; height: 420px; }
</style></head><body><canvas width="560" height="420"></canvas><script>
const c = document.querySelector('canvas').getContext('2d');
let n = 0;
setInterval(() => {
  ++n;
  c.fillStyle = 'hsl(' + (n * 7 % 360) + ',40%,30%)';
  c.fillRect(0, 0, 560, 420);
  for (let i = 0; i < 40; ++i) {
    c.fillStyle = 'hsl(' + ((n * 13 + i * 29) % 360) + ',70%,60%)';
    c.fillRect((i * 53 + n * 5) % 560, (i * 37 + n * 3) % 420, 24, 24);
  }
  c.fillStyle = '#fff';
  c.font = '20px monospace';
  c.fillText('frame ' + n, 20, 40);
}, 1000 / 30);
window.__JUCE__.backend.emitEvent('vxToNative', { type: 'ready' });
</script></body></html>
)html";

std::optional<WebResource> serveAnchor (const juce::String&)
{
    WebResource r;
    r.mimeType = "text/html";
    const auto size = std::strlen (anchorPage);
    r.data.resize (size);
    std::memcpy (r.data.data(), anchorPage, size);
    return r;
}

// Audio in real time on a thread of its own, as a host's would be: noise with
// a hit every 128 samples, so meters, screen and scope all move.
class AudioPlayer
{
public:
    explicit AudioPlayer (QuillmereProcessor& p) : processor (p)
    {
        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::Random random;
            while (running)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * ((i % 128) < 8 ? 1.0f : 0.05f));
                processor.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (10667));
            }
        });
    }

    ~AudioPlayer()
    {
        running = false;
        thread.join();
    }

private:
    QuillmereProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

// CPU seconds so far by role: helper, web, network, the X server, and this
// process's message thread (which runs the editor).
std::map<std::string, double> cpuSecondsByRole()
{
    std::map<std::string, double> seconds;
    for (const auto& [name, s] : processStats::cpuSecondsOfTree (HelperConnection::getRunningProcessId()))
        seconds[processStats::roleOf (name)] += s;
    seconds["xserver"] = processStats::cpuSecondsOf (displayServerProcessId());
    seconds["editor"] = processStats::cpuSecondsOfThread (int (::getpid()));
    return seconds;
}

// Share of one core by role over the window, and their total.
std::map<std::string, double> corePercentOver (int ms)
{
    const auto before = cpuSecondsByRole();
    const auto start = std::chrono::steady_clock::now();
    pumpFor (ms);
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    std::map<std::string, double> percent;
    for (const auto& [role, seconds] : cpuSecondsByRole())
    {
        const auto it = before.find (role);
        percent[role] = 100.0 * (seconds - (it != before.end() ? it->second : 0.0)) / wall;
        percent["total"] += percent[role];
    }
    return percent;
}

enum class Mode
{
    anchor,
    playing,
    idle,
    hidden
};

// Empty when the page never said ready.
std::map<std::string, double> measure (Mode mode, int ms)
{
    QuillmereEditor::setResourceLookup (mode == Mode::anchor ? WebResourceProvider (serveAnchor) : WebResourceProvider {});
    QuillmereProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    HostWindow host;
    auto editor = openEditor (processor, &host);

    std::map<std::string, double> percent;

    if (waitForReady (*editor))
    {
        std::unique_ptr<AudioPlayer> audio;
        if (mode == Mode::playing)
            audio = std::make_unique<AudioPlayer> (processor);
        if (mode == Mode::hidden)
            host.setMapped (false);

        pumpFor (2000); // settle
        percent = corePercentOver (ms);
    }

    closeEditor (editor);
    QuillmereEditor::setResourceLookup ({});
    return percent;
}

void BM_EditorCpuAgainstAnchor (benchmark::State& state)
{
    HelperConnection::setWarmTimeForTesting (60000);
    const std::pair<Mode, const char*> modes[] = {
        { Mode::anchor, "anchor" }, { Mode::playing, "playing" }, { Mode::idle, "idle" }, { Mode::hidden, "hidden" }
    };

    for (auto _ : state)
    {
        // mode -> role -> share of a core, averaged over the rounds.
        std::map<std::string, std::map<std::string, double>> mean;
        constexpr int rounds = 3;

        for (int round = 0; round < rounds; ++round)
            for (const auto& [mode, name] : modes)
            {
                const auto percent = measure (mode, 5000);
                if (percent.empty())
                    state.SkipWithError ("a page never said ready");
                for (const auto& [role, p] : percent)
                    mean[name][role] += p / rounds;
            }

        for (const auto& [name, roles] : mean)
            for (const auto& [role, percent] : roles)
                state.counters[name + "_" + role + "_core_percent"] = percent;

        state.counters["playing_per_anchor"] = mean["playing"]["total"] / mean["anchor"]["total"];
        state.counters["idle_per_anchor"] = mean["idle"]["total"] / mean["anchor"]["total"];
        state.counters["hidden_per_anchor"] = mean["hidden"]["total"] / mean["anchor"]["total"];
    }
}
BENCHMARK (BM_EditorCpuAgainstAnchor)->Iterations (1)->Unit (benchmark::kSecond);

// Memory of the helper, its web processes and its network process with one
// editor open, then with four, each showing the page.
void BM_EditorMemory (benchmark::State& state)
{
    HelperConnection::setWarmTimeForTesting (1);
    waitForNoHelper();

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<QuillmereProcessor>> processors;
        std::vector<std::unique_ptr<HostWindow>> hosts;
        std::vector<std::unique_ptr<QuillmereEditor>> editors;

        auto record = [&] (const std::string& prefix) {
            pumpFor (3000);
            double total = 0.0;
            for (const auto& [name, memory] : processStats::memoryOfTree (HelperConnection::getRunningProcessId()))
            {
                const auto role = processStats::roleOf (name);
                state.counters[prefix + role + "_pss_mb"] = memory.pssMb;
                state.counters[prefix + role + "_rss_mb"] = memory.rssMb;
                total += memory.pssMb;
            }
            state.counters[prefix + "total_pss_mb"] = total;
            return total;
        };

        // Each page drawn, and the page loaded ahead for the next one loaded:
        // what a session with that many editors open holds.
        auto settled = [&] {
            return pumpUntil ([&] { return editors.back()->webView->isPageDrawn() && HelperConnection::getRunning()->hasStartedSparePage(); },
                              hangGuardMs);
        };

        for (int i = 0; i < 4; ++i)
        {
            processors.push_back (std::make_unique<QuillmereProcessor>());
            hosts.push_back (std::make_unique<HostWindow>());
            editors.push_back (openEditor (*processors.back(), hosts.back().get()));
            if (! waitForReady (*editors.back()) || ! settled())
                state.SkipWithError ("a page never said ready");

            if (i == 0)
                record ("one_");
        }

        const auto one = state.counters["one_total_pss_mb"].value;
        state.counters["each_further_pss_mb"] = (record ("four_") - one) / 3.0;

        for (auto& editor : editors)
            closeEditor (editor);
    }
}
BENCHMARK (BM_EditorMemory)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
