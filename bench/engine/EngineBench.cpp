// The engine at 48 kHz stereo in blocks of 512 samples. The "xRealTime"
// counter is seconds of audio processed per second of one core.

#include "DrumLoop.h"
#include "EngineSettings.h"
#include "engine/CrusherEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

const DrumLoop& drumLoop()
{
    static const DrumLoop loop = makeDrumLoop (rate);
    return loop;
}

void runEngine (benchmark::State& state, CrusherEngine& engine, const DrumLoop& input)
{
    std::vector<float> outL (blockSize), outR (blockSize);
    const int length = static_cast<int> (input.left.size());
    int position = 0;
    double beat = 0.0;
    for (auto _ : state)
    {
        engine.process (input.left.data() + position, input.right.data() + position, outL.data(), outR.data(),
                        blockSize, beat, 120.0, true);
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

void BM_Defaults (benchmark::State& state)
{
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare (rate);
    runEngine (state, *engine, drumLoop());
}

void BM_EveryStageHigh (benchmark::State& state)
{
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare (rate);
    everyStageHigh (*engine);
    runEngine (state, *engine, drumLoop());
}

void BM_Console (benchmark::State& state)
{
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare (rate);
    engine->setTarget (param::console, static_cast<double> (state.range (0)));
    engine->setTarget (param::quirk, 1.0);
    state.SetLabel (consolePresets[state.range (0)].name);
    runEngine (state, *engine, drumLoop());
}

// A host feeding NaN: the engine resets on every sample and must stay cheap.
void BM_NaNInput (benchmark::State& state)
{
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare (rate);
    everyStageHigh (*engine);
    const int n = static_cast<int> (rate);
    DrumLoop bad { std::vector<float> (n, std::numeric_limits<float>::quiet_NaN()),
                   std::vector<float> (n, std::numeric_limits<float>::quiet_NaN()) };
    runEngine (state, *engine, bad);
}
}

BENCHMARK (BM_Defaults);
BENCHMARK (BM_EveryStageHigh);
BENCHMARK (BM_Console)->DenseRange (0, 3);
BENCHMARK (BM_NaNInput);

BENCHMARK_MAIN();
