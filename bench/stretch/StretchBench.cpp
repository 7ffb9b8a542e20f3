// The stretcher's transforms and the loop job's stretch (a 16-beat drum loop
// from 44.1 kHz / 100 BPM to 48 kHz / 120 BPM), each next to an established
// library doing the same work; compare the pairs as ratios. The stretch
// benchmarks also report how closely the stretched loop's 5 ms envelope
// follows the same pattern rendered at the host tempo, and its level against it.

#include "audition/stretch/LoopStretcher.h"
#include "audition/stretch/StretchWhole.h"
#include "audition/stretch/RealFft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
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

// A drum loop rendered from note events, so that the same pattern can be
// rendered directly at either tempo: kick on 1 and 3, snare on 2 and 4, hats
// on eighths, 16 beats.
using Channels = std::vector<std::vector<float>>;
constexpr double loopRate = 44100.0;
constexpr double hostRate = 48000.0;
constexpr double loopTempo = 100.0;
constexpr double hostTempo = 120.0;
constexpr int beats = 16;

Channels renderDrums (double rate, double tempo)
{
    const double beat = 60.0 / tempo;
    const size_t length = static_cast<size_t> (std::nearbyint (beats * beat * rate));
    Channels loop (2, std::vector<float> (length, 0.0f));
    uint32_t state = 99;
    const auto hiss = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    for (int eighth = 0; eighth < 2 * beats; ++eighth)
    {
        const size_t start = static_cast<size_t> (std::nearbyint (eighth * 0.5 * beat * rate));
        const bool onBeat = eighth % 2 == 0;
        const int beatIndex = eighth / 2;
        for (size_t t = start; t < length; ++t)
        {
            const double s = static_cast<double> (t - start) / rate;
            if (s > 0.5)
                break;
            float x = static_cast<float> (0.15 * std::exp (-s * 120.0)) * hiss(); // hat
            if (onBeat && beatIndex % 2 == 0)                                     // kick
                x += static_cast<float> (0.8 * std::exp (-s * 18.0) * std::sin (2.0 * M_PI * (50.0 * s + 60.0 * (1.0 - std::exp (-s * 30.0)))));
            if (onBeat && beatIndex % 2 == 1) // snare
                x += static_cast<float> (0.5 * std::exp (-s * 25.0)) * hiss()
                     + static_cast<float> (0.3 * std::exp (-s * 30.0) * std::sin (2.0 * M_PI * 190.0 * s));
            loop[0][t] += x;
            loop[1][t] += 0.9f * x + 0.05f * static_cast<float> (std::exp (-s * 120.0)) * hiss();
        }
    }
    return loop;
}

// Cubic (Catmull-Rom) resampling to `length` samples, wrapping around the loop.
Channels resampleLoop (const Channels& in, size_t length)
{
    Channels out (in.size(), std::vector<float> (length));
    const size_t n = in[0].size();
    const double step = static_cast<double> (n) / static_cast<double> (length);
    for (size_t c = 0; c < in.size(); ++c)
        for (size_t i = 0; i < length; ++i)
        {
            const double pos = static_cast<double> (i) * step;
            const size_t j = static_cast<size_t> (pos);
            const float f = static_cast<float> (pos - static_cast<double> (j));
            const float y0 = in[c][(j + n - 1) % n], y1 = in[c][j % n], y2 = in[c][(j + 1) % n], y3 = in[c][(j + 2) % n];
            out[c][i] = y1 + 0.5f * f * (y2 - y0 + f * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + f * (3.0f * (y1 - y2) + y3 - y0)));
        }
    return out;
}

// The loop job's input: the slow loop brought to the host rate.
const Channels& slowLoopAtHostRate()
{
    static const Channels loop = [] {
        const Channels slow = renderDrums (loopRate, loopTempo);
        return resampleLoop (slow, static_cast<size_t> (std::nearbyint (slow[0].size() * hostRate / loopRate)));
    }();
    return loop;
}

// Correlation of 5 ms RMS envelopes (both channels) and the level difference
// in dB of the stretched loop against the loop rendered at the host tempo.
void reportQuality (benchmark::State& state, const Channels& stretched)
{
    static const Channels direct = renderDrums (hostRate, hostTempo);
    const size_t window = static_cast<size_t> (0.005 * hostRate);
    const size_t length = std::min (direct[0].size(), stretched[0].size());
    std::vector<double> a, b;
    double energyA = 0.0, energyB = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t start = 0; start + window <= length; start += window)
        {
            double sa = 0.0, sb = 0.0;
            for (size_t t = start; t < start + window; ++t)
            {
                sa += static_cast<double> (stretched[c][t]) * stretched[c][t];
                sb += static_cast<double> (direct[c][t]) * direct[c][t];
            }
            energyA += sa;
            energyB += sb;
            a.push_back (std::sqrt (sa / static_cast<double> (window)));
            b.push_back (std::sqrt (sb / static_cast<double> (window)));
        }
    const double count = static_cast<double> (a.size());
    double meanA = 0.0, meanB = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        meanA += a[i] / count;
        meanB += b[i] / count;
    }
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    state.counters["envelopeCorrelation"] = ab / std::sqrt (aa * bb);
    state.counters["levelDifferenceDb"] = 10.0 * std::log10 (energyA / energyB);
}

void loopStretcher (benchmark::State& state)
{
    const Channels& loop = slowLoopAtHostRate();
    const int m = static_cast<int> (loop[0].size());
    const int length = static_cast<int> (std::nearbyint (m / (hostTempo / loopTempo)));
    Channels output (2, std::vector<float> (static_cast<size_t> (length)));
    const double rate = static_cast<float> (hostRate);
    for (auto _ : state)
    {
        LoopStretcher stretcher;
        stretcher.configure (2, static_cast<int> (0.12 * rate), static_cast<int> (0.03 * rate));
        const float* in[] = { loop[0].data(), loop[1].data() };
        float* out[] = { output[0].data(), output[1].data() };
        stretchWhole (stretcher, in, m, out, length);
        benchmark::DoNotOptimize (output[0].data());
    }
    reportQuality (state, output);
}

void rubberBandOffline (benchmark::State& state)
{
    const Channels& loop = slowLoopAtHostRate();
    const size_t m = loop[0].size();
    const size_t length = static_cast<size_t> (std::nearbyint (static_cast<double> (m) / (hostTempo / loopTempo)));
    Channels output (2, std::vector<float> (length));
    for (auto _ : state)
    {
        RubberBand::RubberBandStretcher stretcher (static_cast<size_t> (hostRate), 2,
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
            const size_t room = std::min (static_cast<size_t> (available), length - produced);
            if (room == 0)
                break;
            float* out[] = { output[0].data() + produced, output[1].data() + produced };
            produced += stretcher.retrieve (out, room);
        }
        benchmark::DoNotOptimize (output[0].data());
    }
    reportQuality (state, output);
}
} // namespace

BENCHMARK (realFftRoundTrip)->Arg (4096)->Arg (6144)->Arg (12288);
BENCHMARK (fftwRoundTrip)->Arg (4096)->Arg (6144)->Arg (12288);
// Rubber Band's offline engine may run channels on threads of its own: compare
// wall time and the CPU time of the whole process.
BENCHMARK (loopStretcher)->Unit (benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK (rubberBandOffline)->Unit (benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK_MAIN();
