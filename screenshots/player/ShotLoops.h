#pragma once

#include "engine/core/SonivoEngine.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "tests/support/WavFiles.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <map>

namespace sonivo::screenshots
{
/** How a generated loop sounds: noise whose level falls from floor + peak to floor over each
    quarter (decay 0: plain noise at floor + peak). */
struct BurstShape
{
    float decay = 6.0f;
    float floor = 0.1f;
    float peak = 0.85f;
};

/** Writes a stereo 44.1 kHz loop of noise bursts, one a quarter: four visible hits on the
    ring waveform. */
inline juce::File writeBurstLoop (const juce::File& file, int frames, int seed, BurstShape shape = {})
{
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (seed);
    for (int i = 0; i < frames; ++i)
    {
        const float phase = (float)(i % (frames / 4)) / (float)(frames / 4);
        const float envelope = shape.decay > 0.0f ? std::exp (-shape.decay * phase) : 1.0f;
        const float v = (shape.floor + shape.peak * envelope) * (random.nextFloat () * 2.0f - 1.0f);
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }
    return sonivo::test::writeWavFile (file, audio, 44100.0);
}

/** Loads each loop's file and runs the message loop until every one holds its sample and no
    preparation is queued (at most eight seconds). */
inline void loadLoopsAndWait (SonivoEngine& engine, const std::map<int, juce::File>& files)
{
    auto* root = engine.getControllable ();
    for (const auto& [loop, file] : files)
        root->findParameter ("loop" + juce::String (loop) + ".fileName")
            ->getValue ()
            ->setFromString (file.getFullPathName ());
    auto& preparation = engine.getSampleManager ()->getPreparationThread ();
    for (int i = 0; i < 400; ++i)
    {
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
        bool settled = preparation.getNumQueuedJobs () == 0;
        for (const auto& entry : files)
            settled = settled && engine.loopHasSample (entry.first);
        if (settled && i > 10)
            break;
    }
}
} // namespace sonivo::screenshots
