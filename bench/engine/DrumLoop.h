#pragma once

// A two-second loop of kick, snare and hats at a given rate, so the detector,
// the noise key and the chip gate all have work to do. Shared by the engine
// benchmark, the hosted comparison and the engine's reference renders.

#include <cmath>
#include <cstdint>
#include <vector>

struct DrumLoop
{
    std::vector<float> left;
    std::vector<float> right;
};

inline DrumLoop makeDrumLoop (double rate)
{
    const int n = static_cast<int> (2 * rate);
    DrumLoop d { std::vector<float> (static_cast<size_t> (n)), std::vector<float> (static_cast<size_t> (n)) };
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
