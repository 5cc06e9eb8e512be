#pragma once

#include <algorithm>
#include <cmath>

/** Analysis and synthesis hop of a phase vocoder, in whole frames. */
struct tvnfHopPair
{
    int analysis;
    int synthesis;
};

/** The hop pair a phase vocoder runs a time factor at. The vocoders take their analysis hop
    from a table by the factor (`tableHop`); a synthesis hop of factor × that hop, in whole
    frames, is up to 1/(2 × synthesis hop) off, and where the engine derives the pitch from
    the hops (pitch set by reference) that error is heard: 8.7 cents at stretch 0.5 and
    -7 semitones with the truncated 340/1024. Other analysis hops near the table's give
    other ratios, so the pair nearest the factor is taken, preferring the table's own hop:
    from the table's hop down to 7/8 of it the first pair within a quarter cent, and where
    the table's hop is small (a 32nd of the frame or less, combined factors above 3 or so,
    where ratios near whole numbers need larger hops) also up to twice it, while the
    synthesis hop stays within a quarter frame. When none is that near, the nearest pair.

    What whole frames cannot do stays: a factor just off a simple ratio (0.998, or just
    under 1/4) needs hops larger than these to be met. At 44.1 kHz, over factors 1/8 to 6,
    the pair comes within 1.7 cents with the first generation's 4096-frame vocoder, 2.3
    with the mobile core's table and 3.5 with the efficient core's 256-frame hops (within 2
    for all but 1.4 % of factors). `frameSize` is the vocoder's FFT frame. */
inline tvnfHopPair tvnfChooseHopPair (double ratio, int tableHop, int frameSize)
{
    const double tolerance = 1.4440e-4; // a quarter cent as a ratio minus 1
    // Factors and hops are positive: adding a half and truncating rounds to nearest.
    auto synthesisFor = [ratio] (int a) { return std::max (1, static_cast<int> (ratio * a + 0.5)); };
    tvnfHopPair best { tableHop, synthesisFor (tableHop) };
    double bestError = -1.0;
    auto consider = [&] (int a)
    {
        const int s = synthesisFor (a);
        const double error = std::fabs (static_cast<double> (s) / (ratio * a) - 1.0);
        if (bestError < 0.0 || error < bestError - 1e-12)
        {
            bestError = error;
            best = { a, s };
        }
        return error <= tolerance;
    };
    for (int a = tableHop; a >= std::max (1, tableHop - tableHop / 8); --a)
        if (consider (a))
            return best;
    if (tableHop <= frameSize / 32)
        for (int a = tableHop + 1; a <= 2 * tableHop; ++a)
            if (synthesisFor (a) > frameSize / 4 || consider (a))
                return best;
    return best;
}
