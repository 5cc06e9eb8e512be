#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Joins the end of a loop's circular rendering to its start: the last frames of the
    rendering blend into beforeStart, the frames the same rendering pass played just before
    the rendering's first frame (the end of its lead-in, made from the same stretch of the
    sample), so that the rendering's last frame runs into its first as the stream it was cut
    from does.

    Both are renderings of the same part of the sample, but a stretch keeps each partial's
    frequency, so their phases differ by what the stretched length leaves over (a 441 Hz tone
    stretched to 4.8 s by 0.8 of a period). A plain cross-fade of two such renderings loses
    level where they are out of phase; the blend's gain follows the correlation of the two,
    so the level stays that of the two alike (CorrelatedFadeGain: in phase a linear
    cross-fade, uncorrelated an equal-power one, a pure tone out of phase glides in phase at
    its level; only renderings within about 15 degrees of antiphase keep a dip). The
    correlation is measured along the blend over windows of a few milliseconds: a pitch or
    formant shift does not keep the phase between the two, which then drifts through the
    blend, and a gain measured over the whole blend would swell where they come into phase.

    Threads: any; touches nothing but its arguments.
*/
void blendLoopSeam (juce::AudioBuffer<float>& rendering,
                    const juce::AudioBuffer<float>& beforeStart);
