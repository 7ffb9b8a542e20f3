// The engine at 48 kHz stereo in blocks of 512 samples. The "xRealTime"
// counter is seconds of audio processed per second of one core. The drum
// detector runs only in the runs named "with hits", as in the plug-in only
// while an editor shows them; a block of exact zeros is flagged silent, as
// the processor does.

#include "BenchSignals.h"
#include "EngineSettings.h"
#include "engine/CrusherEngine.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void runEngine (benchmark::State& state, CrusherEngine& engine, const StereoSignal& input)
{
    const FlushDenormals flush;
    std::vector<float> outL (blockSize), outR (blockSize);
    const int length = static_cast<int> (input.left.size());
    int position = 0;
    double beat = 0.0;
    for (auto _ : state)
    {
        bool signal = false;
        for (int k = 0; k < blockSize && ! signal; ++k)
            signal = input.left[static_cast<size_t> (position + k)] != 0.0f
                     || input.right[static_cast<size_t> (position + k)] != 0.0f;
        engine.process (input.left.data() + position, input.right.data() + position, outL.data(), outR.data(),
                        blockSize, beat, 120.0, signal);
        engine.clearMetersFresh();
        benchmark::DoNotOptimize (outL.data());
        benchmark::ClobberMemory();
        position += blockSize;
        if (position + blockSize > length)
            position = 0;
        beat += blockSize * 2.0 / rate;
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["xRealTime"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}

void BM_Engine (benchmark::State& state, const char* setting, const char* signalName, bool hits)
{
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare (rate);
    engine->setHitDetection (hits);
    StereoSignal input;
    if (! applySetting (*engine, setting) || ! makeBenchSignal (signalName, rate, input))
    {
        state.SkipWithError ("unknown setting or signal");
        return;
    }
    runEngine (state, *engine, input);
}

// A host feeding NaN: the engine resets on every sample and must stay cheap.
void BM_NaNInput (benchmark::State& state)
{
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare (rate);
    everyStageHigh (*engine);
    const auto n = static_cast<size_t> (rate);
    const StereoSignal bad { std::vector<float> (n, std::numeric_limits<float>::quiet_NaN()),
                             std::vector<float> (n, std::numeric_limits<float>::quiet_NaN()) };
    runEngine (state, *engine, bad);
}
}

BENCHMARK_CAPTURE (BM_Engine, defaults_drums, "defaults", "drums", false);
BENCHMARK_CAPTURE (BM_Engine, defaults_drums_with_hits, "defaults", "drums", true);
BENCHMARK_CAPTURE (BM_Engine, defaults_sparse, "defaults", "sparse", false);
BENCHMARK_CAPTURE (BM_Engine, defaults_noise, "defaults", "noise", false);
BENCHMARK_CAPTURE (BM_Engine, every_stage_high_wrap_clip, "high", "drums", false);
BENCHMARK_CAPTURE (BM_Engine, every_stage_high_soft_clip, "high-soft", "drums", false);
BENCHMARK_CAPTURE (BM_Engine, pocket4, "console0", "drums", false);
BENCHMARK_CAPTURE (BM_Engine, home8, "console1", "drums", false);
BENCHMARK_CAPTURE (BM_Engine, super16, "console2", "drums", false);
BENCHMARK_CAPTURE (BM_Engine, disc32, "console3", "drums", false);
BENCHMARK (BM_NaNInput);

BENCHMARK_MAIN();
