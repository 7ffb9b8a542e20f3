// The stretcher's transforms and a whole loop stretch, each next to the
// established library doing the same work; compare the pairs as ratios.

#include "audition/stretch/LoopStretcher.h"
#include "audition/stretch/StretchWhole.h"
#include "audition/stretch/RealFft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <complex>
#include <cstdint>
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

// 16 beats at 100 BPM, 48 kHz stereo: kick on 1 and 3, snare on 2 and 4, hats on eighths.
constexpr double loopRate = 48000.0;
constexpr double loopTempo = 100.0;
constexpr double hostTempo = 120.0;

std::vector<std::vector<float>> drumLoop()
{
    const size_t beat = static_cast<size_t> (loopRate * 60.0 / loopTempo);
    const size_t length = 16 * beat;
    std::vector<std::vector<float>> loop (2, std::vector<float> (length, 0.0f));
    const std::vector<float> hiss = noise (length, 7);
    for (size_t b = 0; b < 16; ++b)
    {
        const size_t start = b * beat;
        for (size_t t = 0; t < beat; ++t)
        {
            const double s = static_cast<double> (t) / loopRate;
            float x = 0.0f;
            if (b % 2 == 0)
                x += static_cast<float> (0.8 * std::exp (-s * 18.0) * std::sin (2.0 * M_PI * (50.0 * s + 60.0 * (1.0 - std::exp (-s * 30.0)))));
            else
                x += static_cast<float> (0.5 * std::exp (-s * 25.0)) * hiss[start + t]
                   + static_cast<float> (0.3 * std::exp (-s * 30.0) * std::sin (2.0 * M_PI * 190.0 * s));
            const double h = std::fmod (s, 0.5 * 60.0 / loopTempo);
            x += static_cast<float> (0.15 * std::exp (-h * 120.0)) * hiss[(start + t + length / 2) % length];
            loop[0][start + t] = x;
            loop[1][start + t] = 0.9f * x + 0.1f * hiss[(start + t + 1000) % length] * static_cast<float> (std::exp (-h * 120.0));
        }
    }
    return loop;
}

void loopStretcher (benchmark::State& state)
{
    const auto loop = drumLoop();
    const int m = static_cast<int> (loop[0].size());
    const int length = static_cast<int> (std::nearbyint (m / (hostTempo / loopTempo)));
    std::vector<std::vector<float>> output (2, std::vector<float> (static_cast<size_t> (length)));
    const double rate = static_cast<float> (loopRate);
    for (auto _ : state)
    {
        LoopStretcher stretcher;
        stretcher.configure (2, static_cast<int> (0.12 * rate), static_cast<int> (0.03 * rate));
        const float* in[] = { loop[0].data(), loop[1].data() };
        float* out[] = { output[0].data(), output[1].data() };
        stretchWhole (stretcher, in, m, out, length);
        benchmark::DoNotOptimize (output[0].data());
    }
}

void rubberBandOffline (benchmark::State& state)
{
    const auto loop = drumLoop();
    const size_t m = loop[0].size();
    std::vector<std::vector<float>> output (2, std::vector<float> (m));
    for (auto _ : state)
    {
        RubberBand::RubberBandStretcher stretcher (static_cast<size_t> (loopRate), 2,
                                                   RubberBand::RubberBandStretcher::DefaultOptions,
                                                   loopTempo / hostTempo);
        stretcher.setExpectedInputDuration (m);
        stretcher.setMaxProcessSize (m);
        const float* in[] = { loop[0].data(), loop[1].data() };
        stretcher.study (in, m, true);
        stretcher.process (in, m, true);
        size_t produced = 0;
        for (int available = stretcher.available(); available > 0; available = stretcher.available())
        {
            const size_t room = std::min (static_cast<size_t> (available), m - produced);
            if (room == 0)
                break;
            float* out[] = { output[0].data() + produced, output[1].data() + produced };
            produced += stretcher.retrieve (out, room);
        }
        benchmark::DoNotOptimize (output[0].data());
    }
}
} // namespace

BENCHMARK (realFftRoundTrip)->Arg (4096)->Arg (6144)->Arg (12288);
BENCHMARK (fftwRoundTrip)->Arg (4096)->Arg (6144)->Arg (12288);
// Rubber Band's offline engine may run channels on threads of its own: compare
// wall time and the CPU time of the whole process.
BENCHMARK (loopStretcher)->Unit (benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK (rubberBandOffline)->Unit (benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK_MAIN();
