#pragma once

// Where a click of a recorded click loop starts and how loud it is, as a listener hears it.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace sonivo::test
{
/** One click as heard: where it starts (the first frame at a quarter of its peak) and its
    energy in decibels within 5 ms of its peak. */
struct HeardClick
{
    int onset = -1;
    double energyDb = -200.0;
};

inline double energyDb (const juce::AudioBuffer<float>& audio, int centre, int halfWidth)
{
    double sum = 0.0;
    for (int i = std::max (0, centre - halfWidth);
         i < std::min (audio.getNumSamples (), centre + halfWidth); ++i)
        sum += (double)audio.getSample (0, i) * audio.getSample (0, i);
    return 10.0 * std::log10 (sum + 1.0e-20);
}

/** The click nearest an expected frame, searched within 5 ms of it. */
inline HeardClick hearClick (const juce::AudioBuffer<float>& audio, double expected, double rate)
{
    const int reach = (int)(0.005 * rate);
    const int from = std::max (0, (int)expected - reach),
              to = std::min (audio.getNumSamples (), (int)expected + reach);
    HeardClick click;
    if (from >= to)
        return click;
    int top = from;
    for (int i = from; i < to; ++i)
        if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, top)))
            top = i;
    const float peak = std::abs (audio.getSample (0, top));
    if (peak < 0.01f)
        return click;
    for (int i = from; i <= top && click.onset < 0; ++i)
        if (std::abs (audio.getSample (0, i)) >= 0.25f * peak)
            click.onset = i;
    click.energyDb = energyDb (audio, top, reach);
    return click;
}
} // namespace sonivo::test
