#pragma once

#include <cmath>

/** The stretch and pitch factors the engines of the library can serve. Pitch is bounded by
    what the output resamplers and the grain buffers are sized for: two octaves either way by
    default, four for the first generation's vocoder engines, whose queues are sized for it;
    stretch by what keeps one hop's output and input inside the queues. Non-finite values
    never pass: an infinite pitch would make a grain loop run about 2^31 times, a tiny one
    would make a resampler write past its output. Each engine adds its own combined-factor
    limits on top. */
constexpr float tvnfMinPitchFactor = 0.25f;
constexpr float tvnfMaxPitchFactor = 4.0f;
constexpr float tvnfMinStretchFactor = 1.0f / 64.0f;
constexpr float tvnfMaxStretchFactor = 64.0f;
constexpr float tvnfWideMinPitchFactor = 1.0f / 16.0f;
constexpr float tvnfWideMaxPitchFactor = 16.0f;

inline bool tvnfFactorsServed (float stretch, float pitch, float minPitch = tvnfMinPitchFactor,
                               float maxPitch = tvnfMaxPitchFactor)
{
    return std::isfinite (stretch) && std::isfinite (pitch) && pitch >= minPitch && pitch <= maxPitch
           && stretch >= tvnfMinStretchFactor && stretch <= tvnfMaxStretchFactor;
}
