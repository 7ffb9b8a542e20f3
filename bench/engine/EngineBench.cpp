// The engine at 48 kHz stereo in blocks of 512 samples. The "xRealTime"
// counter is seconds of audio processed per second of one core.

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

struct Drum
{
    std::vector<float> left;
    std::vector<float> right;
};

// A two-second loop of kick, snare and hats, so the detector, the noise key
// and the chip gate all have work to do.
const Drum& drumLoop()
{
    static const Drum loop = [] {
        const int n = static_cast<int>(2 * rate);
        Drum d { std::vector<float>(n), std::vector<float>(n) };
        uint32_t noise = 22222;
        for (int i = 0; i < n; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
            const double t = (i % 24000) / rate;      // kick every half second
            const double s = ((i + 12000) % 24000) / rate; // snare off the beat
            const double h = (i % 6000) / rate;       // hats on eighths
            const double kick = 0.9 * std::exp(-t * 18.0) * std::sin(2.0 * M_PI * 55.0 * t);
            const double snare = 0.5 * std::exp(-s * 25.0) * (white + std::sin(2.0 * M_PI * 190.0 * s));
            const double hat = 0.2 * std::exp(-h * 60.0) * white;
            d.left[i] = static_cast<float>(kick + snare + hat);
            d.right[i] = static_cast<float>(kick + 0.8 * snare + 1.2 * hat);
        }
        return d;
    }();
    return loop;
}

void setStepped(CrusherEngine& e, int index, double value)
{
    e.targetValues[index] = e.currentValues[index] = value;
}

void everyStageHigh(CrusherEngine& e)
{
    e.targetValues[param::crunch] = 0.7;
    e.targetValues[param::dither] = 0.8;
    e.targetValues[param::quirk] = 0.9;
    e.targetValues[param::chip] = 0.9;
    setStepped(e, param::chipOct, 2);
    e.targetValues[param::chipGate] = 0.1;
    e.targetValues[param::noise] = 0.9;
    e.targetValues[param::nPitch] = 1.0;
    setStepped(e, param::nKey, 2);
    e.targetValues[param::echo] = 0.9;
    e.targetValues[param::eFb] = 0.9;
    e.targetValues[param::eDegrade] = 0.8;
    setStepped(e, param::ePing, 1);
    e.targetValues[param::drive] = 0.9;
    setStepped(e, param::clip, 2);
    e.targetValues[param::contacts] = 1.0;
}

void runEngine(benchmark::State& state, CrusherEngine& engine, const Drum& input)
{
    std::vector<float> outL(blockSize), outR(blockSize);
    const int length = static_cast<int>(input.left.size());
    int position = 0;
    double beat = 0.0;
    for (auto _ : state)
    {
        engine.process(input.left.data() + position, input.right.data() + position, outL.data(), outR.data(),
                       blockSize, beat, 120.0, true);
        engine.metersFresh = false;
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
        position += blockSize;
        if (position + blockSize > length)
            position = 0;
        beat += blockSize * 2.0 / rate;
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}

void BM_Defaults(benchmark::State& state)
{
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare(rate);
    runEngine(state, *engine, drumLoop());
}

void BM_EveryStageHigh(benchmark::State& state)
{
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare(rate);
    everyStageHigh(*engine);
    runEngine(state, *engine, drumLoop());
}

void BM_Console(benchmark::State& state)
{
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare(rate);
    setStepped(*engine, param::console, static_cast<double>(state.range(0)));
    engine->targetValues[param::quirk] = 1.0;
    state.SetLabel(consolePresets[state.range(0)].name);
    runEngine(state, *engine, drumLoop());
}

// A host feeding NaN: the engine resets on every sample and must stay cheap.
void BM_NaNInput(benchmark::State& state)
{
    auto engine = std::make_unique<CrusherEngine>();
    engine->prepare(rate);
    everyStageHigh(*engine);
    const int n = static_cast<int>(rate);
    Drum bad { std::vector<float>(n, std::numeric_limits<float>::quiet_NaN()),
               std::vector<float>(n, std::numeric_limits<float>::quiet_NaN()) };
    runEngine(state, *engine, bad);
}
}

BENCHMARK(BM_Defaults);
BENCHMARK(BM_EveryStageHigh);
BENCHMARK(BM_Console)->DenseRange(0, 3);
BENCHMARK(BM_NaNInput);

BENCHMARK_MAIN();
