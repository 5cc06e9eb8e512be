#include "engine/core/LoopSeamBlend.h"

#include <cmath>

void blendLoopSeam (juce::AudioBuffer<float>& rendering,
                    const juce::AudioBuffer<float>& beforeStart)
{
    const int blend = juce::jmin (beforeStart.getNumSamples (), rendering.getNumSamples ());
    const int channels = juce::jmin (rendering.getNumChannels (), beforeStart.getNumChannels ());
    if (blend < 1 || channels < 1)
        return;
    const int from = rendering.getNumSamples () - blend;

    // Powers and cross-correlation of the fading-out end (a) and the fading-in frames (b).
    double powerA = 0.0, powerB = 0.0, cross = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        const float* a = rendering.getReadPointer (c, from);
        const float* b = beforeStart.getReadPointer (c);
        for (int i = 0; i < blend; ++i)
        {
            powerA += (double)a[i] * a[i];
            powerB += (double)b[i] * b[i];
            cross += (double)a[i] * b[i];
        }
    }

    for (int i = 0; i < blend; ++i)
    {
        // The last frame is b's own, which ran into the rendering's first.
        const double w = (double)(i + 1) / blend;
        // The power the mix would have, against the power of the two alike in phase.
        const double mixed =
            (1.0 - w) * (1.0 - w) * powerA + w * w * powerB + 2.0 * w * (1.0 - w) * cross;
        const double wanted = (1.0 - w) * powerA + w * powerB;
        double gain = 1.0;
        if (wanted > 0.0)
            gain = mixed * loopSeamMaximumGain * loopSeamMaximumGain > wanted
                       ? std::sqrt (wanted / mixed)
                       : (double)loopSeamMaximumGain;
        const auto ga = (float)(gain * (1.0 - w)), gb = (float)(gain * w);
        for (int c = 0; c < channels; ++c)
        {
            float* a = rendering.getWritePointer (c, from);
            const float* b = beforeStart.getReadPointer (c);
            a[i] = ga * a[i] + gb * b[i];
        }
    }
}
