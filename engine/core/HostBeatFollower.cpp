/*
 * Predicts the content position from a stored reference and returns its distance from the actual
 * one, or starts a new reference.
 */
#include "engine/core/HostBeatFollower.h"

#include <cmath>

double HostBeatFollower::lagAt (double beat, double content, double framesPerBeat) noexcept
{
    if (forgetRequested.exchange (false, std::memory_order_relaxed))
        referenced = false;
    if (referenced && framesPerBeat == referencePerBeat)
    {
        // Reference beat 4 at content 96000 with 24000 frames per beat: beat 4.5 at content 107000
        // gives a lag of 1000, within the limit of 6000.
        const double lag = referenceContent + (beat - referenceBeat) * framesPerBeat - content;
        if (std::abs (lag) <= 0.25 * framesPerBeat)
            return lag;
    }
    // A NaN beat fails the comparison above and arrives here; non-finite input leaves no
    // reference, so the next call starts over.
    referenced = std::isfinite (beat) && std::isfinite (content) && framesPerBeat > 0.0;
    referenceBeat = beat;
    referenceContent = content;
    referencePerBeat = framesPerBeat;
    return 0.0;
}
