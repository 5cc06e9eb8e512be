#pragma once

#include "audiokit/stretch/DurmixAudioSource.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/core/SonivoLoopPreRenderChain.h"
#include "engine/samples/SamplePreparationJob.h"

#include <atomic>
#include <limits>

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
    starts another preparation). Result codes: 0 a sample; 1 the load failed, a length
    beyond a 32-bit count or memory that could not be had; withdrawn (see below).

    What it renders is the chain's input, taken once: the raw sample, its URL and length stay
    what they were when it began. When the input changes meanwhile (the loop was cleared,
    moved or given another sample, or, ahead of the turn, a newer load came) the rendering
    ends; the turn then looks at the input again, and with none reports withdrawn: no
    sample, and nothing for the loop to take.

    Ahead of its turn a helper of the preparation thread renders (or finds in the pool or on
    disk) what the chain's input and settings of that moment ask for; the turn takes that
    rendering when its input and key are still the chain's and otherwise does the work again
    with what it finds.

    Lifecycle: one per loop, made by the loop's sample source (its callback) and queued again
    for each preparation. Threads: run on the preparation thread; the work ahead on the one
    helper that claimed the job, before its turn (the turn waits for it, so the chain is
    rendered by one thread at a time; loads and edits meanwhile change only the input).
*/
class SonivoLoopPreRenderJob : public SamplePreparationJob
{
public:
    SonivoLoopPreRenderJob (SonivoLoopPreRenderChain& chain, SamplePreparationCallback* callback,
                            int fadeLength = 128);

    /** resultCode when the sample went away before or while it was rendered. */
    static constexpr int withdrawn = 2;

    /** The factor given for a rendering during which the stretch factor moved: no tempo asks
        for it, so the rendering never counts as made for the loop's tempo. */
    static constexpr double movedStretchFactor = -1.0;

    int run (SamplePoolManager* pool) override;
    int getProgressWeight () const override { return 300; }
    bool canPrepareAhead () const override { return true; }

    SonivoLoopPreRenderChain& getChain () const noexcept { return chain; }

    /** The loop's sample generation that the last run's input was loaded for (0: none given);
        the sample source hands the result over only while the loop still names that sample. */
    juce::uint32 getResultGeneration () const noexcept { return resultGeneration.load (); }

    /** The stretch factor the last run's result was made for, read before its key (a change
        after the read leaves it behind the key, never ahead of it); movedStretchFactor when
        the factor moved while it rendered. */
    double getResultStretchFactor () const noexcept { return resultStretchFactor.load (); }

    /** The stretch factor the chain's stretch source holds now. */
    double getCurrentStretchFactor () const noexcept { return stretchFactorValue.get (); }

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
    // render's code when the input changed under it.
    static constexpr int inputChanged = -2;

    bool hasNeutralSettings ();
    /** Renders count frames into buffer from start through the chain; false when the input
        changed or (ahead of the turn) the helper was asked to exit. */
    bool renderFrames (juce::AudioBuffer<float>& buffer, int start, int count,
                       const SonivoLoopPreRenderChain::Input& input, bool ahead);
    /** Places the chain leadIn output frames before the first frame of the sample of length
        frames, on its tail, and renders up to that frame (the frames are dropped), the
        timeline wrapping to 0 at the end of each pass; false as renderFrames. */
    bool renderLeadIn (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& beforeStart,
                       int leadIn, double stretch, int length,
                       const SonivoLoopPreRenderChain::Input& input, bool ahead);
    /** Renders the input's raw sample into a new prepared sample with the key. Returns 0; 1
        when the length is out of range, memory could not be had or (ahead of the turn) the
        helper was asked to exit; inputChanged when the input changed meanwhile. */
    int render (SamplePoolManager* pool, const SonivoLoopPreRenderChain::Input& input,
                const juce::String& key, PreparedSample::Ptr& rendered, bool ahead);

    SonivoLoopPreRenderChain& chain;
    const int fadeLength;
    tvnControllableLib::IntShortcutValue readPositionValue;
    tvnControllableLib::FloatShortcutValue stretchFactorValue;
    tvnControllableAudio::DurmixAudioSource::Ptr stretchSource;
    // What the work ahead found or rendered, and whether it rendered it.
    PreparedSample::Ptr aheadSample;
    bool renderedAhead = false;
    juce::uint64 aheadInputVersion = 0;
    std::atomic<juce::uint32> resultGeneration{0};
    std::atomic<double> resultStretchFactor{std::numeric_limits<double>::quiet_NaN ()};
    // The factor render's last rendering was made for.
    double renderedStretchFactor = movedStretchFactor;
};
