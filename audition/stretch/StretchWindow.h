#pragma once

#include <cstddef>
#include <vector>

// Window shapes the STFT can use; the values are the shapes' stored numbers.
enum class WindowShape
{
    confinedGaussian = 1, // approximate confined Gaussian
    kaiser = 2
};

// Modified Bessel function of the first kind, order 0, by its power series;
// the first term not above 1e-4 ends the sum unadded.
double besselI0 (double x);

// Kaiser window of window.size() samples whose width follows the overlap
// ratio blockSamples / interval (taken as at most 256). Computed in double,
// stored as float.
void kaiserWindow (std::vector<float>& window, double overlap);

// Approximate confined Gaussian window of window.size() samples whose width
// follows the overlap ratio blockSamples / interval. For an even length the
// last sample is 0 and the peak sits one before the middle.
void confinedGaussianWindow (std::vector<float>& window, double overlap);

// Scales the window so that the squares of the samples that meet at any output
// position, frames `interval` apart, sum to 1.
void normaliseForOverlap (std::vector<float>& window, size_t interval);

// Index of the largest sample: N/2 unless a sample is strictly larger, then the
// first such index.
size_t windowPeak (const std::vector<float>& window);
