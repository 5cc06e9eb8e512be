#pragma once

#include "audiokit/stretch/DurmixAudioSource.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/samples/SamplePreparationJob.h"

#include <atomic>

class SonivoLoopPreRenderChain;

/** Renders a loop's raw sample through its pre-render chain in one offline pass, or finds
    the rendering in the pool or the disk cache by its key (the sample's URL and the chain's
    key text). With neutral settings (stretch, semitones, fine tuning and formant within 0.001
    of neutral, no slice value off its default) the raw sample is the result itself.

    A rendering has round(stretch x the raw length) frames at 44100 Hz, rises over its first
    fadeLength / 8 frames and falls over its last fadeLength frames (both shortened to fit a
    shorter rendering). Result codes: 0 a sample; 1 no raw sample, a length beyond a 32-bit
    count or memory that could not be had.

    Lifecycle: one per loop, made by the loop's sample source (its callback) and queued again
    for each preparation. Threads: run on the preparation thread only.
*/
class SonivoLoopPreRenderJob : public SamplePreparationJob
{
public:
    SonivoLoopPreRenderJob (SonivoLoopPreRenderChain& chain, SamplePreparationCallback* callback,
                            int fadeLength = 128);

    int run (SamplePoolManager* pool) override;
    int getProgressWeight () const override { return 300; }

    SonivoLoopPreRenderChain& getChain () const noexcept { return chain; }

    /** Offline renderings made by every job of the process (a diagnostic count). */
    static std::atomic<int> renderCount;

    /** Fades a rendering: the first fadeLength / 8 frames rise from 0, the last fadeLength
        fall towards 0; both shortened to the buffer's length. */
    static void applyFades (juce::AudioBuffer<float>& buffer, int fadeLength);

private:
    bool hasNeutralSettings ();

    SonivoLoopPreRenderChain& chain;
    const int fadeLength;
    tvnControllableLib::IntShortcutValue totalLengthValue;
    tvnControllableLib::IntShortcutValue readPositionValue;
    tvnControllableLib::FloatShortcutValue stretchFactorValue;
    tvnControllableAudio::DurmixAudioSource::Ptr stretchSource;
};
