#include "engine/core/LoopSeamBlend.h"

#include "audiokit/stretch/CorrelatedFadeGain.h"

#include <vector>

namespace
{
// The two renderings are compared over windows this long, centred every windowHop frames:
// long enough for a low tone's period, short enough to follow a phase that drifts.
constexpr int window = 256;
constexpr int windowHop = 64;
} // namespace

void blendLoopSeam (juce::AudioBuffer<float>& rendering,
                    const juce::AudioBuffer<float>& beforeStart)
{
    const int blend = juce::jmin (beforeStart.getNumSamples (), rendering.getNumSamples ());
    const int channels = juce::jmin (rendering.getNumChannels (), beforeStart.getNumChannels ());
    if (blend < 1 || channels < 1)
        return;
    const int from = rendering.getNumSamples () - blend;
    const auto weight = [blend] (int i) { return (double)(i + 1) / blend; };

    // The powers and cross-correlation of the two (the fading-out end a, the fading-in
    // frames b) around each window centre, interpolated to every frame: a phase that drifts
    // through the blend (a pitch or formant shift does not keep it) is followed, so that the
    // level holds where the two come into phase as where they leave it.
    struct Measure
    {
        int centre;
        double powerOut, powerIn, cross;
    };
    std::vector<Measure> measures;
    for (int centre = 0;; centre = juce::jmin (centre + windowHop, blend - 1))
    {
        const int start = juce::jlimit (0, juce::jmax (0, blend - window), centre - window / 2);
        Measure m{centre, 0.0, 0.0, 0.0};
        for (int c = 0; c < channels; ++c)
        {
            const float* a = rendering.getReadPointer (c, from + start);
            const float* b = beforeStart.getReadPointer (c, start);
            for (int i = 0; i < juce::jmin (window, blend); ++i)
            {
                m.powerOut += (double)a[i] * a[i];
                m.powerIn += (double)b[i] * b[i];
                m.cross += (double)a[i] * b[i];
            }
        }
        measures.push_back (m);
        if (centre == blend - 1)
            break;
    }

    size_t k = 0;
    for (int i = 0; i < blend; ++i)
    {
        while (k + 1 < measures.size () && measures[k + 1].centre <= i)
            ++k;
        const auto& m = measures[k];
        const auto& n = measures[juce::jmin (k + 1, measures.size () - 1)];
        const double t = n.centre > m.centre ? (double)(i - m.centre) / (n.centre - m.centre) : 0.0;
        const tvnControllableAudio::CorrelatedFadeGain fade (
            m.powerOut + t * (n.powerOut - m.powerOut), m.powerIn + t * (n.powerIn - m.powerIn),
            m.cross + t * (n.cross - m.cross));
        // The last frame is b's own, which ran into the rendering's first.
        const double w = weight (i);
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
