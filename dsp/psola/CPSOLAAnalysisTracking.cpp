// The pitch-tracking side of the PSOLA analysis: feeding the tracker, steering the window
// and search range from its period, and nudging voiced marks towards the amplitude peak.
#include "dsp/psola/CPSOLAAnalysis.h"

#include "dsp/pitch/CPitchTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Derives the window, its fractions and the search range from one period. A rounded value of 0 or
// less means no pitch: fractions of baseLength apply and expectedOffset keeps its former value.
void CPSOLAAnalysis::setWindowFromPeriod (int rounded, float period, bool voiced)
{
    if (rounded <= 0)
    {
        window = baseLength / 4;
        halfWindow = baseLength / 8;
        quarterWindow = baseLength / 16;
        if (quarterWindow < searchRange)
            searchRange = baseLength / 32;
        return;
    }
    const int whole = static_cast<int> (period);
    // For a voiced period of 200.7 with baseLength 1024 and minPeriod 32, window is 400,
    // quarterWindow 100, searchRange 12 and expectedOffset 0; a period of 20 is raised to a window
    // of 64, leaving an offset of 12.
    window = std::max (std::min (2 * whole, 2 * baseLength), 2 * minPeriod);
    halfWindow = window / 2;
    quarterWindow = window / 4;
    int k = voiced ? static_cast<int> (period * 0.0625f) : static_cast<int> (period * 0.125f);
    k = std::max (k, minPeriod / 4);
    searchRange = std::min (quarterWindow, k);
    expectedOffset = halfWindow - std::min (whole, halfWindow);
}

// Advances the tracker until its position passes lastMark by more than the larger of baseLength
// and window. False means more input is needed first; with haveInput false it goes on with the
// latest estimate instead.
bool CPSOLAAnalysis::updatePitch (bool haveInput)
{
    pitchHop = tracker->getHopInputFrames();
    while (lastMark + std::max (baseLength, window) >= pitchPosition)
    {
        if (pitchFill <= pitchHop + baseLength)
        {
            if (haveInput)
                return false;
            break;
        }
        tracker->analyse (pitchBuffer.data(), pitchHop, &trackerResult);
        const float f0 = trackerResult.frequency;
        int rounded = -1;
        if (f0 > 0.0f)
        {
            periodEstimate = std::min (sampleRate / f0, 2.0f * static_cast<float> (baseLength));
            rounded = static_cast<int> (std::floor (periodEstimate + 0.5f));
        }
        else
        {
            periodEstimate = -1.0f;
        }
        pitchPosition += pitchHop;
        std::memmove (pitchBuffer.data(), pitchBuffer.data() + pitchHop,
                      sizeof (float) * static_cast<std::size_t> (pitchFill - pitchHop));
        pitchFill -= pitchHop;
        // Read again only after the shift, since the frames dropped must be the ones just
        // analysed.
        pitchHop = tracker->getHopInputFrames();
        setWindowFromPeriod (rounded, periodEstimate, trackerResult.voicing != 0.0f);
    }
    const int whole = static_cast<int> (periodEstimate);
    if (whole > 0 && whole < 2 * minPeriod)
    {
        setWindowFromPeriod (whole, periodEstimate, true);
        expectedOffset = halfWindow - whole;
    }
    return true;
}

// Moves an offset, counted back from halfWindow, towards the strongest sample between half and one
// and a half times its index. With halfWindow 200 and offset 0, a peak at 203 gives -3 at once,
// but one at 230 gives only -2, a step of two frames.
int CPSOLAAnalysis::nudgeToPeak (int offset) const
{
    const int d0 = halfWindow - offset;
    if (4 * minPeriod >= d0)
        return offset;
    const float* b = buffer.data();
    auto square = [&] (int i) { return b[i] * b[i]; };
    int bestShift = 0;
    // A peak must exceed the current sample's energy by a quarter, so small differences do not
    // move the mark.
    float best = 1.25f * square (std::max (1, d0));
    for (int c = -d0 / 2; c < d0 / 2; ++c)
    {
        const float v = square (std::max (1, d0 + c));
        if (v > best)
        {
            best = v;
            bestShift = c;
        }
    }
    int nudged;
    if (bestShift < -4)
        nudged = offset + 2;
    else if (bestShift > 4)
        nudged = offset - 2;
    else
        nudged = halfWindow - std::max (1, d0 + bestShift);
    return (nudged > -halfWindow && nudged < halfWindow) ? nudged : offset;
}
