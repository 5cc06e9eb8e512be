/*
 * Provides the reductions and in-place element loops behind the vector routines. The reductions go
 * through three lane helpers that fix the order of the additions, which matters because float
 * addition is not associative. The other loops handle each index on its own and hold no state, so
 * the caller answers for array sizes and for values such as a zero divisor.
 */
#pragma once

#include <cmath>
#include <cstdint>

/** Element loops shared by both fills of the routine table. Plain loops that the compiler
    turns into four-lane SIMD; sums are accumulated in four lanes and combined at the end,
    so both back ends give the same sums. Internal to dsp/basics.
*/
namespace tvnf::kernels
{
inline float laneSum (const float* x, int n)
{
    float lanes[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int l = 0; l < 4; ++l)
            lanes[l] += x[i + l];
    // i is a multiple of 4 here, so i & 3 carries on from lane 0: with n = 6, elements 4 and 5 go
    // to lanes 0 and 1.
    for (; i < n; ++i)
        lanes[i & 3] += x[i];
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// Subtracts offset before squaring, so one loop serves stdDev (offset is the mean) and rms (offset
// is 0).
inline float laneSumSquares (const float* x, int n, float offset)
{
    float lanes[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int l = 0; l < 4; ++l)
        {
            const float d = x[i + l] - offset;
            lanes[l] += d * d;
        }
    for (; i < n; ++i)
    {
        const float d = x[i] - offset;
        lanes[i & 3] += d * d;
    }
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

inline float laneDot (const float* a, const float* b, int n)
{
    float lanes[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int l = 0; l < 4; ++l)
            lanes[l] += a[i + l] * b[i + l];
    for (; i < n; ++i)
        lanes[i & 3] += a[i] * b[i];
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

inline void setZero (float* a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = 0.0f;
}

inline void mean (const float* x, float* out, int n)
{
    *out = laneSum (x, n) / static_cast<float> (n);
}

// Takes two passes, first the mean and then the squared deviations, and divides by n - 1, so it
// needs n >= 2. For 1, 2, 3, 4 the mean is 2.5, the squares add up to 5 and the result is sqrt (5
// / 3), about 1.29.
inline void stdDev (const float* x, float* out, int n)
{
    const float m = laneSum (x, n) / static_cast<float> (n);
    *out = std::sqrt (laneSumSquares (x, n, m) / static_cast<float> (n - 1));
}

inline void rms (const float* x, float* out, int n)
{
    *out = std::sqrt (laneSumSquares (x, n, 0.0f) / static_cast<float> (n));
}

inline void maxElem (float* a, const float* b, int n)
{
    // A tie or a NaN in b fails the comparison and keeps a[i]; a NaN already in a stays as well.
    for (int i = 0; i < n; ++i)
        a[i] = a[i] < b[i] ? b[i] : a[i];
}

// a and b may be the same array (a += a), which these element-wise loops allow.
inline void add (float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] += b[i];
}

inline void addConst (float* a, int n, float c)
{
    for (int i = 0; i < n; ++i)
        a[i] += c;
}

inline void sub (float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] -= b[i];
}

inline void mul (float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] *= b[i];
}

inline void mulConst (float* a, int n, float c)
{
    for (int i = 0; i < n; ++i)
        a[i] *= c;
}

inline void div (float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] /= b[i];
}

inline void mulAdd (float* a, const float* b, const float* c, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] += b[i] * c[i];
}

inline void absolute (float* a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::fabs (a[i]);
}

inline void exponential (float* a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::exp (a[i]);
}

inline void squareRoot (float* a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::sqrt (a[i]);
}

inline void replaceBelow (float* a, int n, float threshold, float value)
{
    // The comparison is strict, so an element equal to threshold stays, and so does a NaN.
    // replaceAbove follows the same rule.
    for (int i = 0; i < n; ++i)
        a[i] = a[i] < threshold ? value : a[i];
}

inline void replaceAbove (float* a, int n, float threshold, float value)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] > threshold ? value : a[i];
}

inline void dotProduct (const float* a, const float* b, float* out, int n)
{
    *out = laneDot (a, b, n);
}

inline void sinCos (float* s, float* c, const float* angle, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // The angle is read before either output is written, so s or c may be the same array as
        // angle.
        const float x = angle[i];
        s[i] = std::sin (x);
        c[i] = std::cos (x);
    }
}

constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
// Multiplying radians by this gives minus the number of turns: twoPi becomes about -1.
constexpr float minusInvTwoPi = -0.15915494f;
constexpr float halfPi = 1.5707964f;
} // namespace tvnf::kernels
