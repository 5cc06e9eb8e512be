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
    shorter rendering). Settings that change while it renders give it a key that is no
    rendering key: it is handed over but never found or written to the disk cache under the
    settings it started with (the change starts another preparation). Result codes: 0 a
    sample; 1 no raw sample, a length beyond a 32-bit count or memory that could not be had.

    Ahead of its turn a helper of the preparation thread renders (or finds in the pool or on
    disk) what the chain's settings of that moment ask for; the turn takes that rendering when
    its key is still the chain's and otherwise does the work again with the settings it finds.

    Lifecycle: one per loop, made by the loop's sample source (its callback) and queued again
    for each preparation. Threads: run on the preparation thread; the work ahead on the one
    helper that claimed the job, before its turn (no other job of the loop's chain runs
    meanwhile: the loop's next preparation starts only after this one's hand-over).
*/
class SonivoLoopPreRenderJob : public SamplePreparationJob
{
public:
    SonivoLoopPreRenderJob (SonivoLoopPreRenderChain& chain, SamplePreparationCallback* callback,
                            int fadeLength = 128);

    int run (SamplePoolManager* pool) override;
    int getProgressWeight () const override { return 300; }
    bool canPrepareAhead () const override { return true; }

    SonivoLoopPreRenderChain& getChain () const noexcept { return chain; }

    /** Offline renderings made by every job of the process (a diagnostic count). */
    static std::atomic<int> renderCount;

    /** Fades a rendering: the first fadeLength / 8 frames rise from 0, the last fadeLength
        fall towards 0; both shortened to the buffer's length. */
    static void applyFades (juce::AudioBuffer<float>& buffer, int fadeLength);

protected:
    void prepareAhead (SamplePoolManager* pool) override;

private:
    bool hasNeutralSettings ();
    /** Renders the chain's raw sample into a new prepared sample with the key; keeps the raw
        sample. Returns 0, or 1 when the length is out of range, memory could not be had or
        (ahead of the turn) the helper was asked to exit. */
    int render (SamplePoolManager* pool, const juce::String& key, PreparedSample::Ptr& rendered,
                bool ahead);

    SonivoLoopPreRenderChain& chain;
    const int fadeLength;
    tvnControllableLib::IntShortcutValue totalLengthValue;
    tvnControllableLib::IntShortcutValue readPositionValue;
    tvnControllableLib::FloatShortcutValue stretchFactorValue;
    tvnControllableAudio::DurmixAudioSource::Ptr stretchSource;
    // What the work ahead found or rendered, and whether it rendered it.
    PreparedSample::Ptr aheadSample;
    bool renderedAhead = false;
};
