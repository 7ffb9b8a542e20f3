/*
 * Fills a Biquad's five coefficients for low-pass, high-pass and peaking sections from the
 * cookbook formulas, each divided by a0 so that stepBiquad can use them directly. None of these
 * functions writes z1 or z2, so a running section keeps its state when it is designed again.
 */
#include "engine/Biquad.h"

#include "engine/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 2.0 * pi; // exact: doubling only moves the exponent

double limitCutoff (double cutoffHz, double sampleRate)
{
    // At 48 kHz a 30 kHz request becomes 21.6 kHz, and a 5 Hz request becomes 10 Hz.
    return cutoffHz < 10.0 ? 10.0 : std::min (cutoffHz, 0.45 * sampleRate);
}
}

void designLowpassAt (Biquad& f, double sampleRate, double cutoffHz, double q)
{
    const double w = twoPi * limitCutoff (cutoffHz, sampleRate) / sampleRate;
    const double c = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    f.b0 = (1.0 - c) / 2.0 / a0;
    f.b1 = (1.0 - c) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0 * c / a0;
    f.a2 = (1.0 - alpha) / a0;
}

void designHighpassAt (Biquad& f, double sampleRate, double cutoffHz, double q)
{
    const double w = twoPi * limitCutoff (cutoffHz, sampleRate) / sampleRate;
    const double c = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    f.b0 = (1.0 + c) / 2.0 / a0;
    f.b1 = -(1.0 + c) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0 * c / a0;
    f.a2 = (1.0 - alpha) / a0;
}

void designPeakAt (Biquad& f, double sampleRate, double centreHz, double q, double gainDb)
{
    // a is the square root of the linear peak gain: +7 dB gives about 1.50, and the gain at the
    // centre is a², about 2.24.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = twoPi * centreHz / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha / a;
    f.b0 = (1.0 + alpha * a) / a0;
    f.b1 = -2.0 * std::cos (w) / a0;
    f.b2 = (1.0 - alpha * a) / a0;
    // In the peaking form, both are -2cos(w)/a0.
    f.a1 = f.b1;
    f.a2 = (1.0 - alpha / a) / a0;
}
