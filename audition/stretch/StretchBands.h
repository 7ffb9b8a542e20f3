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
    float energy = 0.0f;         // target energy of the output band
    std::complex<float> value;   // input value at the band's mapped position
};
