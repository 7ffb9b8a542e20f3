// Preparing a 16-beat stereo drum loop recorded at 44.1 kHz and 100 BPM for a
// 48 kHz session at 120 BPM, next to Rubber Band's offline stretcher doing the
// same stretch and rate change. Compare the two times as a ratio.
#include "LoopFixtures.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

namespace
{
constexpr double sourceRate = 44100.0;
constexpr double hostRate = 48000.0;
constexpr double loopBpm = 100.0;
constexpr double hostBpm = 120.0;

const Audition::LoopSrc& drumLoop()
{
    static const Audition::LoopSrc source = [] {
        const int samples = static_cast<int> (sourceRate * 60.0 / loopBpm * 16.0);
        return sourceOf (clickLoop (2, samples, sourceRate, loopBpm), sourceRate, loopBpm);
    }();
    return source;
}

void PrepareLoopJob (benchmark::State& state)
{
    const auto& source = drumLoop();
    for (auto _ : state)
    {
        auto play = Audition::prepareLoopJob (source, hostRate, hostBpm / loopBpm);
        benchmark::DoNotOptimize (play.get());
    }
}

void RubberBandOffline (benchmark::State& state)
{
    const auto& source = drumLoop();
    const int n = source.audio.getNumSamples();
    // Duration at the source rate grows by the rate change and shrinks by the
    // tempo change; the pitch is lowered so that playing at 48 kHz restores it.
    // One thread, as the preparation job has.
    const double timeRatio = (hostRate / sourceRate) / (hostBpm / loopBpm);
    const double pitchScale = sourceRate / hostRate;
    const float* in[2] = { source.audio.getReadPointer (0), source.audio.getReadPointer (1) };
    std::vector<float> outL (static_cast<size_t> (n * timeRatio) + 8192), outR (outL.size());

    for (auto _ : state)
    {
        RubberBand::RubberBandStretcher stretcher (static_cast<size_t> (sourceRate), 2,
                                                   RubberBand::RubberBandStretcher::OptionProcessOffline
                                                       | RubberBand::RubberBandStretcher::OptionThreadingNever,
                                                   timeRatio, pitchScale);
        stretcher.setExpectedInputDuration (static_cast<size_t> (n));
        stretcher.study (in, static_cast<size_t> (n), true);
        stretcher.process (in, static_cast<size_t> (n), true);
        size_t got = 0;
        while (stretcher.available() > 0 && got < outL.size())
        {
            float* out[2] = { outL.data() + got, outR.data() + got };
            const size_t want = std::min (static_cast<size_t> (stretcher.available()), outL.size() - got);
            got += stretcher.retrieve (out, want);
        }
        benchmark::DoNotOptimize (got);
    }
}
} // namespace

BENCHMARK (PrepareLoopJob)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (RubberBandOffline)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
