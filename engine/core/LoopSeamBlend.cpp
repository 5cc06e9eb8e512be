#include "engine/core/LoopSeamBlend.h"

#include "audiokit/stretch/CorrelatedFadeGain.h"

void blendLoopSeam (juce::AudioBuffer<float>& rendering,
                    const juce::AudioBuffer<float>& beforeStart)
{
    const int blend = juce::jmin (beforeStart.getNumSamples (), rendering.getNumSamples ());
    const int channels = juce::jmin (rendering.getNumChannels (), beforeStart.getNumChannels ());
    if (blend < 1 || channels < 1)
        return;
    const int from = rendering.getNumSamples () - blend;

    // Measured over the fading-out end (a) and the fading-in frames (b).
    const auto fade = tvnControllableAudio::CorrelatedFadeGain::between (rendering, from,
                                                                        beforeStart, 0, blend);
    for (int i = 0; i < blend; ++i)
    {
        // The last frame is b's own, which ran into the rendering's first.
        const double w = (double)(i + 1) / blend;
        const double gain = fade.at (w);
        const auto ga = (float)(gain * (1.0 - w)), gb = (float)(gain * w);
        for (int c = 0; c < channels; ++c)
        {
            float* a = rendering.getWritePointer (c, from);
            const float* b = beforeStart.getReadPointer (c);
            a[i] = ga * a[i] + gb * b[i];
        }
    }
}
