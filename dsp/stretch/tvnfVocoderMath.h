#pragma once

#include "dsp/basics/tvnfRoutines.h"

#include <cmath>
#include <cstring>

/** Small helpers shared by the second-generation phase vocoders. Internal to dsp/stretch. */
namespace tvnf::vocoder
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;

/** Wraps one phase into (-pi, pi], with the same formula as the table's tvnfPrincArg. */
inline float princArg (float v)
{
    const float x = v + pi;
    return x + pi + twoPi * std::floor (x * -0.15915494f);
}

/** w = (0.53836 - 0.46164·cos)^power, over n entries of a cosine table; scratch holds n. */
inline void raisedHamming (float* w, const float* cosTable, float* scratch, int n, int power)
{
    std::memcpy (w, cosTable, sizeof (float) * static_cast<std::size_t> (n));
    tvnfMulConst (w, n, -0.46164f);
    tvnfAddConst (w, n, 0.53836f);
    std::memcpy (scratch, w, sizeof (float) * static_cast<std::size_t> (n));
    for (int p = 1; p < power; ++p)
        tvnfMul (w, scratch, n);
}

/** Shifts n floats left by hop, zeros entering at the end. */
inline void shiftLeft (float* a, int n, int hop)
{
    if (hop >= n)
    {
        tvnfSetZero (a, n);
        return;
    }
    std::memmove (a, a + hop, sizeof (float) * static_cast<std::size_t> (n - hop));
    tvnfSetZero (a + n - hop, hop);
}

/** Appends hop new samples at the end of an n-sample sliding buffer. */
inline void slideIn (float* buffer, int n, const float* in, int hop)
{
    std::memmove (buffer, buffer + hop, sizeof (float) * static_cast<std::size_t> (n - hop));
    std::memcpy (buffer + n - hop, in, sizeof (float) * static_cast<std::size_t> (hop));
}
} // namespace tvnf::vocoder
