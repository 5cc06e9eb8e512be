#pragma once

#include <cmath>

/** Angles on the lens: radians from twelve o'clock, clockwise on the screen; a fraction f of
    the sample lies at f × 2pi, with 2pi in single precision. */
namespace RingAngles
{
inline constexpr float fullTurn = 6.2831855f;

inline float fromFraction (double fraction) noexcept
{
    return (float)(fraction * (double)fullTurn);
}

/** Two angles of a range; an end before (or within 0.001 rad of) the begin is moved a whole
    turn on, so equal ends cover the whole ring. */
inline void unwrap (float begin, float& end) noexcept
{
    if (begin > end || std::abs (begin - end) < 0.001f)
        end += fullTurn;
}
} // namespace RingAngles
