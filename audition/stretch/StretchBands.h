#pragma once

#include <complex>

// One channel's state for one band, carried from interval to interval.
struct StretchBand
{
    std::complex<float> input;     // this interval's analysed value
    std::complex<float> prevInput; // the value one interval earlier
    std::complex<float> output;    // the output value
    float inputEnergy = 0.0f;
};

// What the vertical step aims at for one channel and band.
struct BandPrediction
{
    float energy = 0.0f;       // target energy of the output band
    std::complex<float> value; // input value at the band's mapped position
};

// Which input position feeds an output band under the frequency map.
struct MapEntry
{
    float inputBin = 0.0f; // fractional input bin
    float ratio = 1.0f;    // local frequency ratio; scales energy
};

// A run of bands above the smoothed energy, and where the map sends it.
struct SpectralPeak
{
    float inputBin = 0.0f;
    float outputBin = 0.0f;
};
