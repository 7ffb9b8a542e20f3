#pragma once

#include "audition/stretch/SplitFft.h"

#include <complex>
#include <cstddef>
#include <vector>

// Transform of N real samples onto N/2 bins at half-integer frequencies:
// X[k] = sum x[n] e^(-2 pi i (k + 1/2) n / N), k < N/2, through one complex
// transform of length N/2. The half-bin offset leaves no DC or Nyquist bin to
// special-case. Unscaled: inverse(forward(x)) = N x.
class RealFft
{
public:
    // N must be even. The only call that allocates.
    void plan (size_t n);

    size_t size() const { return length; }
    size_t stepCount() const { return length == 0 ? 0 : split.stepCount() + 2; }

    // One numbered step of a transform; running 0 .. stepCount() - 1 in order
    // performs it. No other transform may run on this object in between.
    void forwardStep (size_t step, const float* time, std::complex<float>* spectrum);
    void inverseStep (size_t step, const std::complex<float>* spectrum, float* time);

    void forward (const float* time, std::complex<float>* spectrum);
    void inverse (const std::complex<float>* spectrum, float* time);

private:
    SplitFft split;
    size_t length = 0;
    size_t half = 0;
    std::vector<float> bufferA; // M real parts, then M imaginary parts
    std::vector<float> bufferB;
    std::vector<float> twiddleARe; // -i e^(-2 pi i (k + 1/2) / N), k <= N/4
    std::vector<float> twiddleAIm;
    std::vector<float> twiddleBRe; // e^(-2 pi i n / N), n < N/2
    std::vector<float> twiddleBIm;
};
