#pragma once

// The stereo signals the engine's benchmarks, the hosted comparison and the
// engine's reference renders play: a two-second drum loop with kick, snare
// and hats, so the detector, the noise key and the chip gate all have work
// to do; the same loop cut to its attacks, 70 % of it exact zeros; and
// white noise.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

struct StereoSignal
{
    std::vector<float> left;
    std::vector<float> right;
};

inline StereoSignal makeDrumLoop (double rate)
{
    const int n = static_cast<int> (2 * rate);
    StereoSignal d { std::vector<float> (static_cast<size_t> (n)), std::vector<float> (static_cast<size_t> (n)) };
    const int half = static_cast<int> (rate / 2);
    const int eighth = static_cast<int> (rate / 8);
    uint32_t noise = 22222;
    for (int i = 0; i < n; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double> (noise >> 8) / 8388608.0 - 1.0;
        const double t = (i % half) / rate;              // kick every half second
        const double s = ((i + half / 2) % half) / rate; // snare off the beat
        const double h = (i % eighth) / rate;            // hats on eighths
        const double kick = 0.9 * std::exp (-t * 18.0) * std::sin (2.0 * M_PI * 55.0 * t);
        const double snare = 0.5 * std::exp (-s * 25.0) * (white + std::sin (2.0 * M_PI * 190.0 * s));
        const double hat = 0.2 * std::exp (-h * 60.0) * white;
        d.left[static_cast<size_t> (i)] = static_cast<float> (kick + snare + hat);
        d.right[static_cast<size_t> (i)] = static_cast<float> (kick + 0.8 * snare + 1.2 * hat);
    }
    return d;
}

// The drum loop with only the first 30 % of each eighth note kept: a sparse
// track, 70 % exact zeros.
inline StereoSignal makeSparseDrums (double rate)
{
    StereoSignal d = makeDrumLoop (rate);
    const auto eighth = static_cast<size_t> (rate / 8);
    for (size_t i = 0; i < d.left.size(); ++i)
        if (i % eighth >= eighth * 3 / 10)
            d.left[i] = d.right[i] = 0.0f;
    return d;
}

// Two seconds of white noise, independent per channel, peaks at -6 dBFS.
inline StereoSignal makeWhiteNoise (double rate)
{
    const auto n = static_cast<size_t> (2 * rate);
    StereoSignal d { std::vector<float> (n), std::vector<float> (n) };
    uint32_t state = 77777;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (0.5 * (static_cast<double> (state >> 8) / 8388608.0 - 1.0));
    };
    for (size_t i = 0; i < n; ++i)
    {
        d.left[i] = next();
        d.right[i] = next();
    }
    return d;
}

// One of the above by name ("drums", "sparse", "noise"); false for another name.
inline bool makeBenchSignal (const char* name, double rate, StereoSignal& out)
{
    if (std::strcmp (name, "drums") == 0)
        out = makeDrumLoop (rate);
    else if (std::strcmp (name, "sparse") == 0)
        out = makeSparseDrums (rate);
    else if (std::strcmp (name, "noise") == 0)
        out = makeWhiteNoise (rate);
    else
        return false;
    return true;
}
