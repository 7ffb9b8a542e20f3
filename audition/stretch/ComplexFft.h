#pragma once

#include <cstddef>
#include <vector>

// Complex transform of a power-of-two length on split storage (real parts in
// one array, imaginary parts in another): recursive Stockham autosort,
// radix-4 decimation in time over a radix-2 or radix-4 base. Neither
// direction scales.
class ComplexFft
{
public:
    // Computes the twiddles and sizes the scratch; the only call that allocates.
    void plan (size_t length);

    size_t size() const { return length; }

    // Transforms `stride` interleaved sequences of length n at once (element m
    // of sequence j at m * stride + j). The input is left untouched; the work
    // arrays are scratch of the same size as the output.
    void forward (size_t n, size_t stride, const float* inRe, const float* inIm,
                  float* outRe, float* outIm, float* workRe, float* workIm) const;
    void inverse (size_t n, size_t stride, const float* inRe, const float* inIm,
                  float* outRe, float* outIm, float* workRe, float* workIm) const;

    // P real parts, then P imaginary parts.
    float* scratchReal() { return scratch.data(); }
    float* scratchImag() { return scratch.data() + length; }

private:
    template <bool Inverse>
    void transform (size_t n, size_t stride, const float* inRe, const float* inIm,
                    float* outRe, float* outIm, float* workRe, float* workIm) const;
    void radix4PassForward (size_t n, size_t stride, const float* xRe, const float* xIm, float* yRe, float* yIm) const
    {
        radix4Pass<false> (n, stride, xRe, xIm, yRe, yIm);
    }
    void radix4PassInverse (size_t n, size_t stride, const float* xRe, const float* xIm, float* yRe, float* yIm) const
    {
        radix4Pass<true> (n, stride, xRe, xIm, yRe, yIm);
    }
    template <bool Inverse>
    void radix4Pass (size_t n, size_t stride, const float* xRe, const float* xIm,
                     float* yRe, float* yIm) const;

    size_t length = 0;
    std::vector<float> twiddleRe; // e^(-2 pi i k / P), k < 3P/4
    std::vector<float> twiddleIm;
    std::vector<float> scratch;
    std::vector<float> topTwiddles; // w1 re, w1 im, w2 re, w2 im, w3 re, w3 im; P/4 each
};
