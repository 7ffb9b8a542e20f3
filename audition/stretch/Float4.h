#pragma once

#include <cstring>

// Four floats processed as one value, through the compiler's vector extension:
// plain IEEE operations lane by lane, so results equal the scalar code's.
typedef float Float4 __attribute__ ((vector_size (16)));
typedef int Int4 __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p)
{
    Float4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store4 (float* p, Float4 v)
{
    std::memcpy (p, &v, sizeof v);
}

inline Float4 splat4 (float x)
{
    return Float4 { x, x, x, x };
}

// The lanes in reverse order.
inline Float4 reverse4 (Float4 v)
{
    return __builtin_shufflevector (v, v, 3, 2, 1, 0);
}

// Rows r0..r3 become columns.
inline void transpose4 (Float4& r0, Float4& r1, Float4& r2, Float4& r3)
{
    const Float4 t0 = __builtin_shufflevector (r0, r1, 0, 4, 1, 5);
    const Float4 t1 = __builtin_shufflevector (r0, r1, 2, 6, 3, 7);
    const Float4 t2 = __builtin_shufflevector (r2, r3, 0, 4, 1, 5);
    const Float4 t3 = __builtin_shufflevector (r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
    r1 = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
    r2 = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
}
