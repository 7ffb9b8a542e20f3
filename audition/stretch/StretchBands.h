#pragma once

#include <complex>
#include <cstddef>
#include <vector>

// Every channel's state for every band, carried from interval to interval.
// Band k of channel c sits at c * bands + k of each array. One array per
// component rather than one record per band, so that the steps over the bands
// run four of them at a time.
struct StretchBands
{
    std::vector<float> inputRe, inputIm;         // this interval's analysed value
    std::vector<float> prevInputRe, prevInputIm; // the value one interval earlier
    std::vector<float> outputRe, outputIm;       // the output value
    std::vector<float> inputEnergy;

    // All zero; the only call that allocates.
    void assign (size_t count)
    {
        for (auto* part : { &inputRe, &inputIm, &prevInputRe, &prevInputIm, &outputRe, &outputIm, &inputEnergy })
            part->assign (count, 0.0f);
    }
    void clear() { assign (inputRe.size()); }

    std::complex<float> input (size_t at) const { return { inputRe[at], inputIm[at] }; }
    std::complex<float> prevInput (size_t at) const { return { prevInputRe[at], prevInputIm[at] }; }
    std::complex<float> output (size_t at) const { return { outputRe[at], outputIm[at] }; }
    void setOutput (size_t at, std::complex<float> value)
    {
        outputRe[at] = value.real();
        outputIm[at] = value.imag();
    }
};

// What the vertical step aims at for every channel and band, laid out as the
// band state.
struct BandPredictions
{
    std::vector<float> energy;           // target energy of the output band
    std::vector<float> valueRe, valueIm; // input value at the band's mapped position

    void assign (size_t count)
    {
        for (auto* part : { &energy, &valueRe, &valueIm })
            part->assign (count, 0.0f);
    }
    std::complex<float> value (size_t at) const { return { valueRe[at], valueIm[at] }; }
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
