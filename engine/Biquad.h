#pragma once

// One second-order section; coefficients are already divided by a0.
// A fresh section passes its input through.
struct Biquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;
};

// Transposed direct form II.
inline double stepBiquad (Biquad& f, double x)
{
    const double y = f.b0 * x + f.z1;
    f.z1 = f.b1 * x - f.a1 * y + f.z2;
    f.z2 = f.b2 * x - f.a2 * y;
    return y;
}

inline void clearBiquad (Biquad& f)
{
    f.z1 = 0.0;
    f.z2 = 0.0;
}

// Cookbook low-pass and high-pass; the cutoff is kept within 10 Hz and
// 0.45 of the sample rate. Only the coefficients change, never the state.
void designLowpassAt (Biquad& f, double sampleRate, double cutoffHz, double q);
void designHighpassAt (Biquad& f, double sampleRate, double cutoffHz, double q);

// Cookbook peaking section; its frequency is not limited.
void designPeakAt (Biquad& f, double sampleRate, double centreHz, double q, double gainDb);
