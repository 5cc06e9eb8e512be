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

    A rendering has round(stretch x the raw length) frames at 44100 Hz. A sample that loops
    is rendered as the circle it plays: the pass starts a lead-in before the sample's first
    frame, on its tail (the chain's memory source loops, its timeline wraps to 0 at the first
    frame, the tail's slices take effect at their places), the lead-in is dropped but for its
    last frames, and the end of the rendering blends into those (blendLoopSeam), so that the
    rendering's last frame runs into its first as the sample's does and its first frame is
    the stretch engine's own, neither faded nor started from silence. A one-shot (by its
    name) is rendered from silence, rises over its first fadeLength / 8 frames and falls over
    its last fadeLength frames (both shortened to fit a shorter rendering). Settings that
    change while it renders give it a key that is no rendering key: it is handed over but
    never found or written to the disk cache under the settings it started with (the change
    starts another preparation). Result codes: 0 a sample; 1 no raw sample, a length beyond
    a 32-bit count or memory that could not be had.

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

    /** A looping sample's rendering starts primingFrames + seamFrames frames before the
        sample's first frame, on its tail: the stretch engine is under way after the first
        ones, and the rendering's end blends into the last ones (at most half the rendering). */
    static constexpr int primingFrames = 4096;
    static constexpr int seamFrames = 2048;

    /** Offline renderings made by every job of the process (a diagnostic count). */
    static std::atomic<int> renderCount;

    /** Fades a one-shot's rendering: the first fadeLength / 8 frames rise from 0, the last
        fadeLength fall towards 0; both shortened to the buffer's length. */
    static void applyFades (juce::AudioBuffer<float>& buffer, int fadeLength);

protected:
    void prepareAhead (SamplePoolManager* pool) override;

private:
    bool hasNeutralSettings ();
    /** Renders count frames into buffer from start through the chain; false when (ahead of
        the turn) the helper was asked to exit. */
    bool renderFrames (juce::AudioBuffer<float>& buffer, int start, int count, bool ahead);
    /** Places the chain leadIn output frames before the sample's first frame, on its tail, and
        renders up to that frame (the frames are dropped), the timeline wrapping to 0 at the
        end of each pass; false as renderFrames. */
    bool renderLeadIn (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& beforeStart,
                       int leadIn, double stretch, bool ahead);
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
