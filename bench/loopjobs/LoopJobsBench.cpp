// The preparation thread as a host meets it: how long closing the plug-in
// takes while a long loop is being prepared, and what flushing denormals
// saves on a loop that decays to silence.
#include "LoopFixtures.h"
#include "processor/QuillmereProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
constexpr double hostRate = 48000.0;

// 196 seconds of drums at 100 BPM, made once.
const juce::AudioBuffer<float>& longLoop (double rate)
{
    static const juce::AudioBuffer<float> at44 = clickLoop (2, static_cast<int> (196.0 * 44100.0), 44100.0, 100.0);
    static const juce::AudioBuffer<float> at48 = clickLoop (2, static_cast<int> (196.0 * 48000.0), 48000.0, 100.0);
    return rate == 44100.0 ? at44 : at48;
}

// Destroys a processor `range(0)` ms after its 196 s loop went to the
// preparation thread: resampled and stretched (44.1 kHz source) or only
// stretched (48 kHz source); source rate 0 gives no loop, the baseline. The
// time is the destructor's alone.
void CloseDuringPreparation (benchmark::State& state)
{
    const double sourceRate = static_cast<double> (state.range (1));
    for (auto _ : state)
    {
        auto processor = std::make_unique<QuillmereProcessor>();
        processor->prepareToPlay (hostRate, 512);
        processor->hostBpm.store (120.0);
        if (sourceRate > 0.0)
        {
            juce::AudioBuffer<float> copy (longLoop (sourceRate));
            processor->setLoopSource (std::move (copy), sourceRate, "long", 100.0);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (state.range (0)));

        const auto start = std::chrono::steady_clock::now();
        processor.reset();
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}

// A loop of one hit that decays into the denormal range and then silence.
const Audition::LoopSrc& decayingLoop()
{
    static const Audition::LoopSrc source = [] {
        const int samples = static_cast<int> (hostRate * 9.6);
        juce::AudioBuffer<float> b (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < samples; ++k)
                b.setSample (ch, k, 0.8f * std::exp (-0.0005f * static_cast<float> (k)) * std::sin (0.05f * static_cast<float> (k) * static_cast<float> (ch + 1)));
        return sourceOf (std::move (b), hostRate, 100.0);
    }();
    return source;
}

// The job as the preparation thread runs it (denormals flushed), and as it
// ran before on a thread that left them on.
void PrepareDecayingLoop (benchmark::State& state)
{
    const auto& source = decayingLoop();
    const bool flushed = state.range (0) != 0;
    for (auto _ : state)
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flushed)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();
        auto play = Audition::prepareLoopJob (source, hostRate, 1.2);
        benchmark::DoNotOptimize (play.get());
    }
    state.SetLabel (flushed ? "denormals flushed" : "denormals kept");
}
} // namespace

BENCHMARK (CloseDuringPreparation)
    ->ArgNames ({ "after_ms", "source_hz" })
    ->Args ({ 0, 0 })
    ->Args ({ 20, 44100 })
    ->Args ({ 300, 44100 })
    ->Args ({ 300, 48000 })
    ->Args ({ 1500, 48000 })
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK (PrepareDecayingLoop)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
