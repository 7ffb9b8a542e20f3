/*
 * Fills a window with a Kaiser or approximate confined Gaussian shape sized from the overlap
 * ratio, then rescales it per overlap phase and finds its peak; besselI0 supplies the Kaiser shape
 * and its normalising value, and the shape functions leave the peak at 1 before
 * normaliseForOverlap rescales it.
 */
#include "audition/stretch/StretchWindow.h"

#include <algorithm>
#include <cmath>

double besselI0 (double x)
{
    const double x2 = x * x;
    double sum = 0.0;
    double term = 1.0;
    // Terms are (x²/4)^k / (k!)², each made from the last by one multiplication; the test runs
    // before adding, so the last term computed is dropped.
    for (double k = 1.0; term > 1e-4; k += 1.0)
    {
        sum += term;
        term *= x2 / (4.0 * k * k);
    }
    return sum;
}

void kaiserWindow (std::vector<float>& window, double overlap)
{
    const size_t n = window.size();
    // Past about 450 overlaps the Bessel series overflows double and never
    // ends; 256 keeps it finite and lies far beyond the 4 the stretcher uses.
    overlap = std::min (overlap, 256.0);
    double a = 8.0 / ((overlap + 3.0) * (overlap + 3.0)) + overlap + 0.25 * std::max (0.0, 3.0 - overlap);
    // Below 2, a²/4 - 1 would go negative; at overlap 4, a = 8/49 + 4 ≈ 4.16 and beta ≈ 5.74.
    a = std::max (2.0, a);
    const double beta = M_PI * std::sqrt (a * a / 4.0 - 1.0);
    const double norm = besselI0 (beta);
    const double odd = (n % 2 == 1) ? 1.0 : 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // For odd n the samples lie symmetric about r = 0; for even n, r runs from -1 up to 1 -
        // 2/n, with sample n/2 at r = 0; the max keeps rounding from giving a negative root.
        const double r = (2.0 * static_cast<double> (i) + odd) / static_cast<double> (n) - 1.0;
        window[i] = static_cast<float> (besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm);
    }
}

void confinedGaussianWindow (std::vector<float>& window, double overlap)
{
    const size_t n = window.size();
    const double width = 0.3 / std::sqrt (overlap);
    const double alpha = 0.0625 / (width * width);
    const auto g = [alpha] (double t) { return std::exp (-alpha * t * t); };
    // G(1) / (G(3) + G(1)), written so that it stays defined when very
    // narrow windows underflow both terms.
    const double c = 1.0 / (1.0 + std::exp (-8.0 * alpha));
    // Makes the value at t = 0 exactly 1.
    const double norm = 1.0 / (g (0.0) - 2.0 * c * g (2.0));
    const double odd = (n % 2 == 1) ? 1.0 : 2.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (2.0 * static_cast<double> (i) + odd) / static_cast<double> (n) - 1.0;
        // The copies at t ± 2 pull the ends down; with this c they cancel the centre term exactly
        // at t = 1.
        window[i] = static_cast<float> ((g (t) - c * (g (t + 2.0) + g (t - 2.0))) * norm);
    }
}

void normaliseForOverlap (std::vector<float>& window, size_t interval)
{
    const size_t n = window.size();
    // Each phase is one residue class modulo interval, the samples landing on the same output
    // position; the n bound skips empty classes when interval exceeds the length.
    for (size_t phase = 0; phase < interval && phase < n; ++phase)
    {
        double sum = 0.0;
        for (size_t i = phase; i < n; i += interval)
            sum += static_cast<double> (window[i]) * static_cast<double> (window[i]);
        // An all-zero class, or one whose sum is NaN, is left unscaled.
        if (! (sum > 0.0))
            continue;
        const double scale = 1.0 / std::sqrt (sum);
        for (size_t i = phase; i < n; i += interval)
            window[i] = static_cast<float> (static_cast<double> (window[i]) * scale);
    }
}

size_t windowPeak (const std::vector<float>& window)
{
    size_t peak = window.size() / 2;
    for (size_t i = 0; i < window.size(); ++i)
        if (window[i] > window[peak])
            peak = i;
    return peak;
}
