#pragma once

// Two doubles, left and right, worked on together. Every operation is the
// plain IEEE operation on each lane (SSE2 on x86-64, two scalars elsewhere),
// so a pair gives bit for bit what the same scalar code gives per channel.

#include "engine/Biquad.h"

#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>

struct Pair
{
    __m128d v;
};

inline Pair pairOf (double left, double right) { return { _mm_set_pd (right, left) }; }
inline Pair both (double x) { return { _mm_set1_pd (x) }; }
inline double leftOf (Pair p) { return _mm_cvtsd_f64 (p.v); }
inline double rightOf (Pair p) { return _mm_cvtsd_f64 (_mm_unpackhi_pd (p.v, p.v)); }
inline Pair operator+ (Pair a, Pair b) { return { _mm_add_pd (a.v, b.v) }; }
inline Pair operator- (Pair a, Pair b) { return { _mm_sub_pd (a.v, b.v) }; }
inline Pair operator* (Pair a, Pair b) { return { _mm_mul_pd (a.v, b.v) }; }
inline Pair operator/ (Pair a, Pair b) { return { _mm_div_pd (a.v, b.v) }; }
// Read from memory (see Twin below), not built from a literal at each use.
alignas (16) inline double pairSignBits[2] = { -0.0, -0.0 };
inline Pair absolute (Pair a) { return { _mm_andnot_pd (_mm_load_pd (pairSignBits), a.v) }; }
// Per lane a > b ? a : b (so b for equal values or a NaN).
inline Pair maximum (Pair a, Pair b) { return { _mm_max_pd (a.v, b.v) }; }
// Per lane a < b ? a : b (so b for equal values or a NaN).
inline Pair minimum (Pair a, Pair b) { return { _mm_min_pd (a.v, b.v) }; }
// The magnitudes of `magnitude` (not negative) with the signs of `sign`.
inline Pair withSignOf (Pair magnitude, Pair sign)
{
    return { _mm_or_pd (magnitude.v, _mm_and_pd (sign.v, _mm_load_pd (pairSignBits))) };
}
// floor of each lane, as std::floor gives it (under the default rounding).
// Below 2^52 in magnitude, adding and taking away 2^52 with the lane's sign
// rounds to a whole number, then a step down corrects a rounding up; from
// 2^52 on every double is whole. A floor has the sign of its argument.
inline Pair floorPair (Pair y)
{
    const __m128d signs = _mm_and_pd (y.v, _mm_load_pd (pairSignBits));
    const __m128d shift = _mm_or_pd (_mm_set1_pd (0x1.0p52), signs);
    const __m128d rounded = _mm_sub_pd (_mm_add_pd (y.v, shift), shift);
    const __m128d down = _mm_and_pd (_mm_cmpgt_pd (rounded, y.v), _mm_set1_pd (1.0));
    const __m128d floored = _mm_or_pd (_mm_andnot_pd (_mm_load_pd (pairSignBits), _mm_sub_pd (rounded, down)), signs);
    const __m128d small = _mm_cmplt_pd (_mm_andnot_pd (_mm_load_pd (pairSignBits), y.v), _mm_set1_pd (0x1.0p52));
    return { _mm_or_pd (_mm_and_pd (small, floored), _mm_andnot_pd (small, y.v)) };
}
// 2^k for whole numbers k within -1022..1023.
inline Pair powerOfTwo (Pair k)
{
    const __m128i biased = _mm_add_epi32 (_mm_cvtpd_epi32 (k.v), _mm_set1_epi32 (1023));
    return { _mm_castsi128_pd (_mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52)) };
}
// Lane masks: all ones where the comparison holds (false for a NaN).
inline Pair greater (Pair a, Pair b) { return { _mm_cmpgt_pd (a.v, b.v) }; }
inline Pair less (Pair a, Pair b) { return { _mm_cmplt_pd (a.v, b.v) }; }
inline Pair choose (Pair mask, Pair ifSet, Pair otherwise)
{
    return { _mm_or_pd (_mm_and_pd (mask.v, ifSet.v), _mm_andnot_pd (mask.v, otherwise.v)) };
}
// Lane masks combined bit by bit.
inline Pair maskAnd (Pair a, Pair b) { return { _mm_and_pd (a.v, b.v) }; }
inline Pair maskOr (Pair a, Pair b) { return { _mm_or_pd (a.v, b.v) }; }
inline Pair maskXor (Pair a, Pair b) { return { _mm_xor_pd (a.v, b.v) }; }
// a and not b.
inline Pair maskAndNot (Pair a, Pair b) { return { _mm_andnot_pd (b.v, a.v) }; }
// Bit 0 for the left lane, bit 1 for the right.
inline int laneBits (Pair mask) { return _mm_movemask_pd (mask.v); }
// From and to a 16-byte aligned double[2].
inline Pair loadPair (const double* p) { return { _mm_load_pd (p) }; }
inline void storePair (double* p, Pair x) { _mm_store_pd (p, x.v); }

#else
#include <cmath>
#include <cstdint>
#include <cstring>

struct Pair
{
    double l;
    double r;
};

namespace pairdetail
{
inline double mask (bool set)
{
    const uint64_t bits = set ? ~uint64_t { 0 } : 0;
    double m;
    std::memcpy (&m, &bits, sizeof m);
    return m;
}
inline bool isSet (double m)
{
    uint64_t bits;
    std::memcpy (&bits, &m, sizeof bits);
    return bits != 0;
}
}

inline Pair pairOf (double left, double right) { return { left, right }; }
inline Pair both (double x) { return { x, x }; }
inline double leftOf (Pair p) { return p.l; }
inline double rightOf (Pair p) { return p.r; }
inline Pair operator+ (Pair a, Pair b) { return { a.l + b.l, a.r + b.r }; }
inline Pair operator- (Pair a, Pair b) { return { a.l - b.l, a.r - b.r }; }
inline Pair operator* (Pair a, Pair b) { return { a.l * b.l, a.r * b.r }; }
inline Pair operator/ (Pair a, Pair b) { return { a.l / b.l, a.r / b.r }; }
inline Pair absolute (Pair a) { return { std::fabs (a.l), std::fabs (a.r) }; }
inline Pair maximum (Pair a, Pair b) { return { a.l > b.l ? a.l : b.l, a.r > b.r ? a.r : b.r }; }
inline Pair minimum (Pair a, Pair b) { return { a.l < b.l ? a.l : b.l, a.r < b.r ? a.r : b.r }; }
inline Pair withSignOf (Pair magnitude, Pair sign)
{
    return { std::copysign (magnitude.l, sign.l), std::copysign (magnitude.r, sign.r) };
}
inline Pair powerOfTwo (Pair k)
{
    return { std::ldexp (1.0, static_cast<int> (k.l)), std::ldexp (1.0, static_cast<int> (k.r)) };
}
inline Pair floorPair (Pair y) { return { std::floor (y.l), std::floor (y.r) }; }
inline Pair greater (Pair a, Pair b) { return { pairdetail::mask (a.l > b.l), pairdetail::mask (a.r > b.r) }; }
inline Pair less (Pair a, Pair b) { return { pairdetail::mask (a.l < b.l), pairdetail::mask (a.r < b.r) }; }
inline Pair choose (Pair mask, Pair ifSet, Pair otherwise)
{
    return { pairdetail::isSet (mask.l) ? ifSet.l : otherwise.l, pairdetail::isSet (mask.r) ? ifSet.r : otherwise.r };
}
inline int laneBits (Pair mask) { return (pairdetail::isSet (mask.l) ? 1 : 0) | (pairdetail::isSet (mask.r) ? 2 : 0); }
inline Pair maskAnd (Pair a, Pair b)
{
    return { pairdetail::mask (pairdetail::isSet (a.l) && pairdetail::isSet (b.l)),
             pairdetail::mask (pairdetail::isSet (a.r) && pairdetail::isSet (b.r)) };
}
inline Pair maskOr (Pair a, Pair b)
{
    return { pairdetail::mask (pairdetail::isSet (a.l) || pairdetail::isSet (b.l)),
             pairdetail::mask (pairdetail::isSet (a.r) || pairdetail::isSet (b.r)) };
}
inline Pair maskXor (Pair a, Pair b)
{
    return { pairdetail::mask (pairdetail::isSet (a.l) != pairdetail::isSet (b.l)),
             pairdetail::mask (pairdetail::isSet (a.r) != pairdetail::isSet (b.r)) };
}
inline Pair maskAndNot (Pair a, Pair b)
{
    return { pairdetail::mask (pairdetail::isSet (a.l) && ! pairdetail::isSet (b.l)),
             pairdetail::mask (pairdetail::isSet (a.r) && ! pairdetail::isSet (b.r)) };
}
inline Pair loadPair (const double* p) { return { p[0], p[1] }; }
inline void storePair (double* p, Pair x)
{
    p[0] = x.l;
    p[1] = x.r;
}
#endif

// The longest run of samples the stages are handed at once: the engine's
// parameter update period.
inline constexpr int maxRunLength = 32;

// A value held in both lanes, ready for pair arithmetic without a broadcast.
// Also the form for constant pairs of the sample loop, declared non-const:
// GCC rebuilds a constant pair with a load and a shuffle at every use in a
// long loop, where a pair in memory is read by the operation that uses it.
struct Twin
{
    alignas (16) double lanes[2] {};

    void set (double x) { lanes[0] = lanes[1] = x; }
    Pair pair() const { return loadPair (lanes); }
};

inline Twin infinityPair { { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() } };

// Lanes holding a finite value (not an infinity, not a NaN).
inline Pair finiteLanes (Pair x) { return less (absolute (x), infinityPair.pair()); }

// Two biquads, one per lane (left and right, or two bands); a fresh pair
// passes its input through.
struct StereoBiquad
{
    alignas (16) double b0[2] { 1.0, 1.0 };
    alignas (16) double b1[2] {};
    alignas (16) double b2[2] {};
    alignas (16) double a1[2] {};
    alignas (16) double a2[2] {};
    alignas (16) double z1[2] {};
    alignas (16) double z2[2] {};

    void setCoefficients (int lane, const Biquad& f)
    {
        b0[lane] = f.b0;
        b1[lane] = f.b1;
        b2[lane] = f.b2;
        a1[lane] = f.a1;
        a2[lane] = f.a2;
    }

    void clear()
    {
        z1[0] = z1[1] = z2[0] = z2[1] = 0.0;
    }

    // The same transposed direct form II as stepBiquad, on both lanes.
    Pair step (Pair x)
    {
        const Pair y = loadPair (b0) * x + loadPair (z1);
        storePair (z1, loadPair (b1) * x - loadPair (a1) * y + loadPair (z2));
        storePair (z2, loadPair (b2) * x - loadPair (a2) * y);
        return y;
    }
};

// A StereoBiquad's coefficients and state held as locals for a run of
// samples, where the compiler can keep them in registers; the same steps as
// StereoBiquad::step.
struct BiquadRun
{
    Pair b0, b1, b2, a1, a2, z1, z2;

    explicit BiquadRun (const StereoBiquad& f)
        : b0 (loadPair (f.b0)), b1 (loadPair (f.b1)), b2 (loadPair (f.b2)), a1 (loadPair (f.a1)), a2 (loadPair (f.a2)),
          z1 (loadPair (f.z1)), z2 (loadPair (f.z2))
    {
    }

    Pair step (Pair x)
    {
        const Pair y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void saveState (StereoBiquad& f) const
    {
        storePair (f.z1, z1);
        storePair (f.z2, z2);
    }
};
