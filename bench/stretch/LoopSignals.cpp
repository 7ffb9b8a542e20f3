/*
 * Builds the two bench signals from one synthetic drum pattern. renderDrums writes hat, kick and
 * snare hits sample by sample. resampleLoop brings the slow rendering to the host rate while
 * keeping its tempo. makeSignal pairs that loop with the same pattern rendered directly at the
 * host rate and 120 BPM, and each signal is built on its first request and then kept.
 */
#include "LoopSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr double loopRate = 44100.0;
constexpr double hostTempo = 120.0;
constexpr int beats = 16;

// Sound from `stopBeat` on is cut to nothing.
Channels renderDrums (double rate, double tempo, double stopBeat)
{
    const double beat = 60.0 / tempo;
    // For drumLoop at 100 BPM this is 16 × 0.6 s × 44100 = 423360 samples, while the direct
    // rendering at 48 kHz and 120 BPM is 16 × 0.5 × 48000 = 384000.
    const size_t length = static_cast<size_t> (std::nearbyint (beats * beat * rate));
    const size_t stop = std::min (length, static_cast<size_t> (std::nearbyint (stopBeat * beat * rate)));
    Channels loop (2, std::vector<float> (length, 0.0f));
    // The noise state restarts at the same value on every call, so each rendering is repeatable;
    // the top 24 bits are scaled into [-1, 1).
    uint32_t state = 99;
    const auto hiss = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    // Hits overlap and sum, each lasting at most 0.5 s and never past stop; at 60 BPM with
    // stopBeat 14.1, the last hit started is eighth 28, a kick, and it is cut at sample 621810.
    for (int eighth = 0; eighth < 2 * beats && eighth * 0.5 < stopBeat; ++eighth)
    {
        const size_t start = static_cast<size_t> (std::nearbyint (eighth * 0.5 * beat * rate));
        const bool onBeat = eighth % 2 == 0;
        const int beatIndex = eighth / 2;
        for (size_t t = start; t < stop; ++t)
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
            // For drumLoop the step is 423360 / 460800 = 0.91875; the indices wrap modulo n, so
            // the outputs near either end blend the loop's end with its start.
            const double pos = static_cast<double> (i) * step;
            const size_t j = static_cast<size_t> (pos);
            const float f = static_cast<float> (pos - static_cast<double> (j));
            const float y0 = in[c][(j + n - 1) % n], y1 = in[c][j % n], y2 = in[c][(j + 1) % n], y3 = in[c][(j + 2) % n];
            out[c][i] = y1 + 0.5f * f * (y2 - y0 + f * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + f * (3.0f * (y1 - y2) + y3 - y0)));
        }
    return out;
}

LoopSignal makeSignal (std::string name, double loopTempo, double stopBeat)
{
    const Channels slow = renderDrums (loopRate, loopTempo, stopBeat);
    // Only the sample count changes, not the tempo: 423360 × 48000 / 44100 = 460800 for drumLoop,
    // which a ratio of 1.2 brings to the direct 384000.
    const size_t atHostRate = static_cast<size_t> (std::nearbyint (static_cast<double> (slow[0].size()) * hostRate / loopRate));
    return { std::move (name), resampleLoop (slow, atHostRate), renderDrums (hostRate, hostTempo, stopBeat), hostTempo / loopTempo };
}
} // namespace

const LoopSignal& drumLoop()
{
    static const LoopSignal signal = makeSignal ("drums", 100.0, beats);
    return signal;
}

const LoopSignal& hardStopLoop()
{
    static const LoopSignal signal = makeSignal ("hard stop", 60.0, 14.1);
    return signal;
}
