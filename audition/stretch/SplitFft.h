#pragma once

#include "audition/stretch/ComplexFft.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One planned piece of a split transform. The offset is used by the
// sub-transform steps only.
struct FftStep
{
    int32_t kind = 0;
    uint64_t offset = 0;
};

// Complex transform of length M = R x 2^p (R odd) on split storage: one level
// of mixed-radix decimation in time, the odd factor by direct DFT butterflies
// and the power of two by ComplexFft. Run as a list of steps so that a caller
// can spread one transform over several calls.
class SplitFft
{
public:
    enum StepKind : int32_t
    {
        wholeTransformStep,
        deinterleave3Step,
        deinterleave5Step,
        deinterleaveNStep,
        firstSubTransformStep,
        subTransformStep,
        twiddleStep,
        butterflies3Step,
        butterflies5Step,
        butterfliesNStep,
    };

    // Factors M and builds the twiddles and the step list; the only call that allocates.
    void plan (size_t m);

    size_t size() const { return length; }
    size_t stepCount() const { return steps.size(); }
    const FftStep& step (size_t index) const { return steps[index]; }

    void forwardStep (const FftStep& step, const float* inRe, const float* inIm, float* outRe, float* outIm);
    void inverseStep (const FftStep& step, const float* inRe, const float* inIm, float* outRe, float* outIm);

private:
    template <bool Inverse>
    void runStep (const FftStep& step, const float* inRe, const float* inIm, float* outRe, float* outIm);
    template <bool Inverse>
    void subTransformAt (size_t offset, float* outRe, float* outIm);
    void twiddleForward (float* outRe, float* outIm) const { twiddleBy<false> (outRe, outIm); }
    void twiddleInverse (float* outRe, float* outIm) const { twiddleBy<true> (outRe, outIm); }
    void radix5Forward (float* outRe, float* outIm) const { radix5<false> (outRe, outIm); }
    void radix5Inverse (float* outRe, float* outIm) const { radix5<true> (outRe, outIm); }
    void radixNForward (float* outRe, float* outIm) { radixN<false> (outRe, outIm); }
    void radixNInverse (float* outRe, float* outIm) { radixN<true> (outRe, outIm); }

    template <bool Inverse>
    void twiddleBy (float* outRe, float* outIm) const;
    template <bool Inverse>
    void radix3 (float* outRe, float* outIm) const;
    template <bool Inverse>
    void radix5 (float* outRe, float* outIm) const;
    template <bool Inverse>
    void radixN (float* outRe, float* outIm);

    ComplexFft complexFft;
    size_t length = 0;
    size_t p = 0;
    size_t r = 0;
    std::vector<float> scratch;   // M real parts, then M imaginary parts
    std::vector<float> twiddleRe; // (i - 1) * P + d -> e^(-2 pi i d i / M)
    std::vector<float> twiddleIm;
    std::vector<float> radixRe; // e^(-2 pi i k / R), only for R > 5
    std::vector<float> radixIm;
    std::vector<float> radixWork; // R real parts, then R imaginary parts
    std::vector<FftStep> steps;
};
