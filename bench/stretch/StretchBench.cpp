// The stretcher's transforms next to FFTW, and the loop job's stretch of two
// drum loops next to Rubber Band's offline stretcher in every mode a user
// would pick for speed (R2 and R3, standard and short windows, threaded and on
// one thread), compared in CPU time of the whole process. Each stretch also
// reports how like the same pattern rendered at the host tempo it is: its 5 ms
// envelope, its level and its mel spectrum. A table at the end names the
// fastest Rubber Band mode and sets each stretch against it.

#include "Likeness.h"
#include "LoopSignals.h"
#include "SummaryReporter.h"

#include "audition/stretch/LoopStretcher.h"
#include "audition/stretch/StretchWhole.h"
#include "audition/stretch/RealFft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <pmmintrin.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<float> noise (size_t n, uint32_t state)
{
    std::vector<float> v (n);
    for (float& x : v)
    {
        state = state * 1664525u + 1013904223u;
        x = static_cast<float> (state >> 8) / 16777216.0f * 2.0f - 1.0f;
    }
    return v;
}

void realFftRoundTrip (benchmark::State& state)
{
    const size_t n = static_cast<size_t> (state.range (0));
    RealFft fft;
    fft.plan (n);
    std::vector<float> time = noise (n, 1), back (n);
    std::vector<std::complex<float>> spectrum (n / 2);
    for (auto _ : state)
    {
        fft.forward (time.data(), spectrum.data());
        fft.inverse (spectrum.data(), back.data());
        benchmark::DoNotOptimize (back.data());
        benchmark::ClobberMemory();
    }
}

void fftwRoundTrip (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    float* time = fftwf_alloc_real (static_cast<size_t> (n));
    float* back = fftwf_alloc_real (static_cast<size_t> (n));
    fftwf_complex* spectrum = fftwf_alloc_complex (static_cast<size_t> (n / 2 + 1));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d (n, time, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d (n, spectrum, back, FFTW_MEASURE);
    const std::vector<float> source = noise (static_cast<size_t> (n), 1);
    std::copy (source.begin(), source.end(), time);
    for (auto _ : state)
    {
        fftwf_execute (forward);
        fftwf_execute (inverse); // c2r overwrites its input, as the spectrum is rebuilt each round
        benchmark::DoNotOptimize (back);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_free (time);
    fftwf_free (back);
    fftwf_free (spectrum);
}

// Every stretch runs with denormals flushed, as the loop job's thread runs:
// a loop that decays to silence is otherwise many times slower. Threads a
// stretcher starts inherit the setting.
struct FlushDenormals
{
    const unsigned int saved = _mm_getcsr();
    FlushDenormals()
    {
        _MM_SET_FLUSH_ZERO_MODE (_MM_FLUSH_ZERO_ON);
        _MM_SET_DENORMALS_ZERO_MODE (_MM_DENORMALS_ZERO_ON);
    }
    ~FlushDenormals() { _mm_setcsr (saved); }
};

size_t stretchedLength (const LoopSignal& signal)
{
    return static_cast<size_t> (std::nearbyint (static_cast<double> (signal.loop[0].size()) / signal.ratio));
}

void reportLikeness (benchmark::State& state, const LoopSignal& signal, const Channels& stretched)
{
    const Likeness likeness = compareWithDirect (signal, stretched);
    state.counters["envelopeCorrelation"] = likeness.envelopeCorrelation;
    state.counters["chromaCorrelation"] = likeness.chromaCorrelation;
    state.counters["spectralDistanceDb"] = likeness.spectralDistanceDb;
    state.counters["levelDifferenceDb"] = likeness.levelDifferenceDb;
    state.counters["lengthError"] = static_cast<double> (stretched[0].size()) - static_cast<double> (stretchedLength (signal));
}

// As the loop job does it: configured for the host rate, stretched as a cycle;
// the analysis step in seconds, the loop job's 0.03 unless measured finer.
void loopStretcher (benchmark::State& state, const LoopSignal* signal, double step)
{
    const FlushDenormals flush;
    const Channels& loop = signal->loop;
    const int m = static_cast<int> (loop[0].size());
    const int length = static_cast<int> (stretchedLength (*signal));
    Channels output (2, std::vector<float> (static_cast<size_t> (length)));
    const double rate = static_cast<float> (hostRate);
    for (auto _ : state)
    {
        LoopStretcher stretcher;
        stretcher.configure (2, static_cast<int> (0.12 * rate), static_cast<int> (step * rate));
        const float* in[] = { loop[0].data(), loop[1].data() };
        float* out[] = { output[0].data(), output[1].data() };
        stretchWhole (stretcher, in, m, out, length);
        benchmark::DoNotOptimize (output[0].data());
    }
    reportLikeness (state, *signal, output);
}

// Not a stretcher: the loop simply played faster, its pitch raised with its
// tempo. Its envelope is the loop's own scaled exactly in time, decays
// shortened with it, while the direct rendering keeps every decay's length:
// it shows how far a stretch that scales the envelope can follow at best.
void playedFaster (benchmark::State& state, const LoopSignal* signal)
{
    const FlushDenormals flush;
    const Channels& loop = signal->loop;
    const size_t m = loop[0].size();
    const size_t length = stretchedLength (*signal);
    Channels output (2, std::vector<float> (length));
    for (auto _ : state)
    {
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < length; ++i)
            {
                const double position = static_cast<double> (i) * static_cast<double> (m) / static_cast<double> (length);
                const size_t j = static_cast<size_t> (position);
                const float f = static_cast<float> (position - static_cast<double> (j));
                output[c][i] = loop[c][j] + f * (loop[c][(j + 1) % m] - loop[c][j]);
            }
        benchmark::DoNotOptimize (output[0].data());
    }
    reportLikeness (state, *signal, output);
}

// Offline: the whole loop studied, then processed in blocks, and the output
// retrieved until the stretcher says it is finished (available() < 0). In
// threaded mode 0 only means that its threads are still at work.
void rubberBand (benchmark::State& state, const LoopSignal* signal, RubberBand::RubberBandStretcher::Options options)
{
    using RubberBand::RubberBandStretcher;
    const FlushDenormals flush;
    const Channels& loop = signal->loop;
    const size_t m = loop[0].size();
    const size_t block = 4096;
    Channels output (2);
    for (auto _ : state)
    {
        RubberBandStretcher stretcher (static_cast<size_t> (hostRate), 2, options | RubberBandStretcher::OptionProcessOffline,
                                       1.0 / signal->ratio);
        stretcher.setExpectedInputDuration (m);
        stretcher.setMaxProcessSize (block);
        for (auto& channel : output)
            channel.clear();
        std::vector<float> chunk (2 * block);
        const auto collect = [&] {
            int available = stretcher.available();
            for (; available > 0; available = stretcher.available())
            {
                const size_t count = std::min (static_cast<size_t> (available), block);
                float* out[] = { chunk.data(), chunk.data() + block };
                const size_t got = stretcher.retrieve (out, count);
                for (size_t c = 0; c < 2; ++c)
                    output[c].insert (output[c].end(), out[c], out[c] + got);
            }
            return available;
        };

        for (size_t at = 0; at < m; at += block)
        {
            const float* in[] = { loop[0].data() + at, loop[1].data() + at };
            stretcher.study (in, std::min (block, m - at), at + block >= m);
        }
        for (size_t at = 0; at < m; at += block)
        {
            const float* in[] = { loop[0].data() + at, loop[1].data() + at };
            stretcher.process (in, std::min (block, m - at), at + block >= m);
            collect();
        }
        // A guard against waiting for ever, far beyond any real run.
        int waits = 0;
        while (collect() == 0)
        {
            if (++waits > 1000000)
            {
                state.SkipWithError ("Rubber Band never finished");
                return;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        benchmark::DoNotOptimize (output[0].data());
    }
    reportLikeness (state, *signal, output);
}

void registerStretches (SummaryReporter& summary)
{
    using RubberBand::RubberBandStretcher;
    struct Mode
    {
        const char* name;
        RubberBandStretcher::Options options;
    };
    const RubberBandStretcher::Options r2 = RubberBandStretcher::OptionEngineFaster;
    const RubberBandStretcher::Options r3 = RubberBandStretcher::OptionEngineFiner;
    const RubberBandStretcher::Options shortWindow = RubberBandStretcher::OptionWindowShort;
    // Independent phases with the short window: the crispest R2 setting, the
    // one its command line offers for drums.
    const RubberBandStretcher::Options crisp = shortWindow | RubberBandStretcher::OptionPhaseIndependent
                                               | RubberBandStretcher::OptionDetectorPercussive;
    const RubberBandStretcher::Options threaded = RubberBandStretcher::OptionThreadingAlways;
    const RubberBandStretcher::Options oneThread = RubberBandStretcher::OptionThreadingNever;
    const Mode modes[] = {
        { "R2, threaded", r2 | threaded },
        { "R2, one thread", r2 | oneThread },
        { "R2 short, threaded", r2 | shortWindow | threaded },
        { "R2 short, one thread", r2 | shortWindow | oneThread },
        { "R2 crisp, threaded", r2 | crisp | threaded },
        { "R2 crisp, one thread", r2 | crisp | oneThread },
        { "R3, threaded", r3 | threaded },
        { "R3, one thread", r3 | oneThread },
        { "R3 short, threaded", r3 | shortWindow | threaded },
        { "R3 short, one thread", r3 | shortWindow | oneThread },
    };
    struct Step
    {
        const char* name;
        double seconds;
    };
    // The loop job's step, and finer ones to weigh what they buy.
    const Step steps[] = { { "ours", 0.03 }, { "ours, 15 ms step", 0.015 }, { "ours, 10 ms step", 0.01 } };
    const auto configure = [] (benchmark::internal::Benchmark* b) {
        b->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions (9)->ReportAggregatesOnly (true);
    };
    for (const LoopSignal* signal : { &drumLoop(), &hardStopLoop() })
    {
        const std::string prefix = "stretch/" + signal->name + "/";
        for (const Step& step : steps)
        {
            configure (benchmark::RegisterBenchmark ((prefix + step.name).c_str(), loopStretcher, signal, step.seconds));
            summary.expect (prefix + step.name, signal->name, step.name, SummaryReporter::Role::measured);
        }
        for (const Mode& mode : modes)
        {
            const std::string name = std::string ("Rubber Band ") + mode.name;
            configure (benchmark::RegisterBenchmark ((prefix + name).c_str(), rubberBand, signal, mode.options));
            summary.expect (prefix + name, signal->name, name, SummaryReporter::Role::reference);
        }
        configure (benchmark::RegisterBenchmark ((prefix + "played faster").c_str(), playedFaster, signal));
        summary.expect (prefix + "played faster", signal->name, "played faster (not stretched)", SummaryReporter::Role::bound);
    }
}
} // namespace

BENCHMARK (realFftRoundTrip)->Arg (4096)->Arg (6144)->Arg (12288);
BENCHMARK (fftwRoundTrip)->Arg (4096)->Arg (6144)->Arg (12288);

int main (int argc, char** argv)
{
    SummaryReporter summary;
    registerStretches (summary);
    // Repetitions of all benchmarks in random order, so that a change in the
    // shared machine's load falls on every stretcher alike; a flag given on
    // the command line overrides it.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args (argv, argv + argc);
    args.insert (args.begin() + 1, interleave.data());
    int count = static_cast<int> (args.size());
    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks (&summary);
    summary.printTable();
    benchmark::Shutdown();
    return 0;
}
