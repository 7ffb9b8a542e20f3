#pragma once

// tanh of two lanes at once, for the drive's soft clip and the output's
// final soft clip, at a fraction of the C library's cost. Within 2 units in
// the last place of the exact value (tests/engine/EchoOutputTest.cpp
// measures it); odd, exactly +-1 from |x| = 19.1 on, a NaN stays a NaN.
//
// Below 0.625: x - x^3 R(x^2) / Q(x^2), which is x P(x^2) / Q(x^2), the
// [7/8] Pade approximant that Lambert's continued fraction for tanh gives
// (within 6.2e-18 of tanh there), with R = (Q - P) / x^2. Above:
// 1 - 2 / (e^2|x| + 1), with e^y as 2^k e^r, |r| <= ln 2 / 2, and e^r its
// Taylor polynomial to r^13 (within 4.2e-18).

#include "engine/StereoPair.h"

namespace fasttanh
{
// Constants of the sample loop are pairs in memory (see Twin).
inline Twin padeR[3] = { { { 594.0, 594.0 } }, { { 45045.0, 45045.0 } }, { { 675675.0, 675675.0 } } };
inline Twin padeQ[4] = { { { 630.0, 630.0 } }, { { 51975.0, 51975.0 } }, { { 945945.0, 945945.0 } }, { { 2027025.0, 2027025.0 } } };
inline Twin taylor[13] = {
    { { 1.0 / 6227020800.0, 1.0 / 6227020800.0 } }, { { 1.0 / 479001600.0, 1.0 / 479001600.0 } }, { { 1.0 / 39916800.0, 1.0 / 39916800.0 } }, { { 1.0 / 3628800.0, 1.0 / 3628800.0 } }, { { 1.0 / 362880.0, 1.0 / 362880.0 } }, { { 1.0 / 40320.0, 1.0 / 40320.0 } }, { { 1.0 / 5040.0, 1.0 / 5040.0 } }, { { 1.0 / 720.0, 1.0 / 720.0 } }, { { 1.0 / 120.0, 1.0 / 120.0 } }, { { 1.0 / 24.0, 1.0 / 24.0 } }, { { 1.0 / 6.0, 1.0 / 6.0 } }, { { 0.5, 0.5 } }, { { 1.0, 1.0 } }
};
inline Twin one { { 1.0, 1.0 } };
inline Twin two { { 2.0, 2.0 } };
inline Twin padeLimit { { 0.625, 0.625 } };
// Beyond it 1 - 2 / (e^2|x| + 1) rounds to 1, and e^2|x| stays finite.
inline Twin largest { { 20.0, 20.0 } };
inline Twin log2e { { 1.4426950408889634, 1.4426950408889634 } };
// ln 2 in two parts: the first has few enough bits that k times it is exact.
inline Twin ln2High { { 0.693145751953125, 0.693145751953125 } };
inline Twin ln2Low { { 1.4286068203094173e-06, 1.4286068203094173e-06 } };
// Adding and taking away 1.5 * 2^52 rounds to a whole number.
inline Twin roundingShift { { 6755399441055744.0, 6755399441055744.0 } };

// e^y for 1.25 <= y <= 40.
inline Pair exponential (Pair y)
{
    const Pair k = (y * log2e.pair() + roundingShift.pair()) - roundingShift.pair();
    const Pair r = (y - k * ln2High.pair()) - k * ln2Low.pair();
    Pair p = taylor[0].pair();
    for (int i = 1; i < 13; ++i)
        p = p * r + taylor[i].pair();
    p = p * r + one.pair();
    return p * powerOfTwo (k);
}
}

inline Pair tanhPair (Pair x)
{
    using namespace fasttanh;
    // The limit first: minimum keeps its second operand when that is a NaN.
    const Pair a = minimum (largest.pair(), absolute (x));
    const Pair s = a * a;
    // A small correction to x: its rounding errors weigh little.
    const Pair r = ((s + padeR[0].pair()) * s + padeR[1].pair()) * s + padeR[2].pair();
    const Pair q = (((s + padeQ[0].pair()) * s + padeQ[1].pair()) * s + padeQ[2].pair()) * s + padeQ[3].pair();
    const Pair small = less (a, padeLimit.pair());
    if (laneBits (small) == 3)
        return withSignOf (a - (a * s) * (r / q), x);

    // One division serves both forms.
    const Pair e = exponential (a + a);
    const Pair d = choose (small, r, two.pair()) / choose (small, q, e + one.pair());
    return withSignOf (choose (small, a - (a * s) * d, one.pair() - d), x);
}

inline double tanhOf (double x)
{
    return leftOf (tanhPair (both (x)));
}
