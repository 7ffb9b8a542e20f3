#include "Likeness.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
double correlation (const std::vector<double>& x, const std::vector<double>& y)
{
    const double count = static_cast<double> (x.size());
    double meanX = 0.0, meanY = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        meanX += x[i] / count;
        meanY += y[i] / count;
    }
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        xy += (x[i] - meanX) * (y[i] - meanY);
        xx += (x[i] - meanX) * (x[i] - meanX);
        yy += (y[i] - meanY) * (y[i] - meanY);
    }
    return xy / std::sqrt (xx * yy);
}

std::vector<double> envelope (const Channels& signal, size_t length)
{
    const size_t window = static_cast<size_t> (0.005 * hostRate);
    std::vector<double> rms;
    for (size_t c = 0; c < 2; ++c)
        for (size_t start = 0; start + window <= length; start += window)
        {
            double sum = 0.0;
            for (size_t t = start; t < start + window; ++t)
                sum += static_cast<double> (signal[c][t]) * signal[c][t];
            rms.push_back (std::sqrt (sum / static_cast<double> (window)));
        }
    return rms;
}

double energy (const Channels& signal, size_t length)
{
    double sum = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t t = 0; t < length; ++t)
            sum += static_cast<double> (signal[c][t]) * signal[c][t];
    return sum;
}

// Short-time spectra of both channels, Hann frames of 4096 samples (85 ms)
// every 1024, their power summed per frame into the groups `groupOfBin` names
// (a bin in no group has a negative group). Frame f, group g at f * groups + g.
constexpr size_t frameSize = 4096;
constexpr size_t frameHop = 1024;

std::vector<double> groupedPowers (const Channels& signal, size_t length, const std::vector<int>& groupOfBin, size_t groups)
{
    const size_t frames = length >= frameSize ? (length - frameSize) / frameHop + 1 : 0;
    std::vector<double> powers (frames * groups, 0.0);
    double* time = fftw_alloc_real (frameSize);
    fftw_complex* spectrum = fftw_alloc_complex (frameSize / 2 + 1);
    const fftw_plan plan = fftw_plan_dft_r2c_1d (static_cast<int> (frameSize), time, spectrum, FFTW_ESTIMATE);
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < 2; ++c)
        {
            for (size_t i = 0; i < frameSize; ++i)
                time[i] = signal[c][f * frameHop + i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * static_cast<double> (i) / frameSize));
            fftw_execute (plan);
            for (size_t k = 0; k <= frameSize / 2; ++k)
                if (groupOfBin[k] >= 0)
                    powers[f * groups + static_cast<size_t> (groupOfBin[k])] += spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
        }
    fftw_destroy_plan (plan);
    fftw_free (time);
    fftw_free (spectrum);
    return powers;
}

double binFrequency (size_t k)
{
    return static_cast<double> (k) * hostRate / static_cast<double> (frameSize);
}

// Each bin from 40 Hz to 2 kHz to its nearest pitch class; the profile of a
// frame is the amplitude per class less the frame's mean, so that the flat
// profile of noise adds nothing and a tone moved by a fifth of its frequency
// (three semitones) lands in another class.
double chromaCorrelation (const Channels& stretched, const Channels& direct, size_t length)
{
    std::vector<int> classOfBin (frameSize / 2 + 1, -1);
    for (size_t k = 1; k < classOfBin.size(); ++k)
        if (binFrequency (k) >= 40.0 && binFrequency (k) < 2000.0)
            classOfBin[k] = static_cast<int> (std::lround (69.0 + 12.0 * std::log2 (binFrequency (k) / 440.0)) % 12);
    const auto profiles = [&] (const Channels& signal) {
        std::vector<double> p = groupedPowers (signal, length, classOfBin, 12);
        for (size_t f = 0; f < p.size(); f += 12)
        {
            double mean = 0.0;
            for (size_t c = 0; c < 12; ++c)
                mean += (p[f + c] = std::sqrt (p[f + c])) / 12.0;
            for (size_t c = 0; c < 12; ++c)
                p[f + c] -= mean;
        }
        return p;
    };
    return correlation (profiles (stretched), profiles (direct));
}

// The root-mean-square difference in dB of the two spectra on twelfth-octave
// bands from 40 Hz to 16 kHz, taken over segments of four frames (150 ms)
// and averaged over the segments where either sounds. The stretched loop's
// level is matched first: a level error is reported on its own. Powers 50 dB
// below the direct rendering's loudest band count as that floor, so that
// near-silent bands weigh nothing.
double spectralDistance (const Channels& stretched, const Channels& direct, size_t length, double gain)
{
    std::vector<int> bandOfBin (frameSize / 2 + 1, -1);
    int bands = 0;
    for (size_t k = 1, last = 0; k < bandOfBin.size(); ++k)
        if (binFrequency (k) >= 40.0 && binFrequency (k) < 16000.0)
        {
            // Twelfth octaves narrower than a bin merge with the band above.
            const auto band = static_cast<size_t> (12.0 * std::log2 (binFrequency (k) / 40.0));
            if (bands == 0 || band != last)
                ++bands;
            last = band;
            bandOfBin[k] = bands - 1;
        }
    const size_t groups = static_cast<size_t> (bands);
    const std::vector<double> s = groupedPowers (stretched, length, bandOfBin, groups);
    const std::vector<double> d = groupedPowers (direct, length, bandOfBin, groups);
    constexpr size_t segment = 4;
    const size_t frames = s.size() / groups;
    std::vector<double> segmentS, segmentD;
    for (size_t f = 0; f + segment <= frames; f += segment)
        for (size_t b = 0; b < groups; ++b)
        {
            double ps = 0.0, pd = 0.0;
            for (size_t j = f; j < f + segment; ++j)
            {
                ps += s[j * groups + b];
                pd += d[j * groups + b];
            }
            segmentS.push_back (gain * ps);
            segmentD.push_back (pd);
        }
    const double floor = 1e-5 * *std::max_element (segmentD.begin(), segmentD.end());
    double total = 0.0;
    size_t sounding = 0;
    for (size_t at = 0; at < segmentS.size(); at += groups)
    {
        double squares = 0.0, loudest = 0.0;
        for (size_t b = at; b < at + groups; ++b)
        {
            const double db = 10.0 * std::log10 ((segmentS[b] + floor) / (segmentD[b] + floor));
            squares += db * db;
            loudest = std::max ({ loudest, segmentS[b], segmentD[b] });
        }
        if (loudest > floor)
        {
            total += std::sqrt (squares / static_cast<double> (groups));
            ++sounding;
        }
    }
    return sounding == 0 ? 0.0 : total / static_cast<double> (sounding);
}
} // namespace

Likeness compareWithDirect (const LoopSignal& signal, const Channels& stretched)
{
    const size_t length = std::min (signal.direct[0].size(), stretched[0].size());
    const double energyStretched = energy (stretched, length), energyDirect = energy (signal.direct, length);
    return { correlation (envelope (stretched, length), envelope (signal.direct, length)),
             chromaCorrelation (stretched, signal.direct, length),
             spectralDistance (stretched, signal.direct, length, energyStretched > 0.0 ? energyDirect / energyStretched : 1.0),
             10.0 * std::log10 (energyStretched / energyDirect) };
}
