#pragma once

#include "audiokit/core/BlockSizeLimitingSource.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "audiokit/stretch/DurmixAudioSource.h"
#include "audiokit/stretch/EventCrossfadeAudioChain.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/ReferencingControllable.h"
#include "engine/looptime/SliceSequencer.h"
#include "engine/samples/PreparedSample.h"

#include <array>
#include <atomic>

class SonivoLoop;

/** A loop's offline chain: a memory source holding the loaded sample, the stretch source
    that time-stretches, pitch-shifts and formant-shifts it, and a 128-frame block limiter.
    It produces the prepared sample that the loop's live chain plays; it never runs on the
    audio thread.

    Its parameters: "inverseStretchFactor" (reads and writes 1 / the stretch source's
    "stretchFactor"), "adjusting" and "rendering" (flags of the preparation, not saved), and
    the base values of the pitch and formant edits, "pitchSemitones.xyMode" (0, -12..12),
    "pitchSemitones.fine" (0, -0.5..0.5) and "formantFactor.xyMode" (1, 0.5..2), which the
    loop's sample source presents under the loop's path.

    Pitch and formant are combined per slice: a slice sequencer on the stretch source's
    "pitchSemitones" sets it to slice + "pitchSemitones.xyMode" + "pitchSemitones.fine", one on
    its "formantFactor" to slice × "formantFactor.xyMode". Their slice events sit in this
    chain's queue, whose timeline runs in fractions of the raw sample (a SonivoLoopTimeline
    over the memory source's "totalLength" and "inverseStretchFactor": one rendered frame
    covers 1 / stretch of a raw frame), so that a rendering changes pitch and formant where
    each slice of the raw sample begins. The loop presents the sequencers' parameters
    ("pitchSemitones.slices", ".snapTimes", ".snapMode", the same for "formantFactor") under
    its path. A rendering of a looping sample starts on the sample's tail, the timeline where
    that tail lies and the slice values of the slice there (writeSliceValuesAt), and wraps to
    0 at the sample's first frame.

    What is rendered is the chain's input (getInput): the raw sample a load handed over, kept
    apart from the memory source, which only the rendering itself points at the sample it
    took. So a sample that goes away while it is rendered (the loop cleared, moved or given
    another sample: nameNewSample) leaves the rendering its sample and its length; the
    rendering sees the input change (isInputCurrent) and ends without a result.

    Lifecycle: built by the loop and owned by the loop's sample source; the loop is a back
    pointer. Threads: built on the message thread; rendered by the preparation thread or one of
    its helpers (one at a time), where the slice events and the combiners run too; the bases
    may change on the message thread meanwhile (a change during a rendering marks the loop for
    another one); the input is guarded by a lock of its own.
*/
class SonivoLoopPreRenderChain : public tvnControllableAudio::EventCrossfadeAudioChain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoLoopPreRenderChain>;

    explicit SonivoLoopPreRenderChain (SonivoLoop& loop);
    ~SonivoLoopPreRenderChain () override;

    SonivoLoop& getLoop () const noexcept { return loop; }
    tvnControllableAudio::MemoryAudioSource& getMemorySource () noexcept { return *memorySource; }
    tvnControllableAudio::DurmixAudioSource& getStretchSource () noexcept { return *stretch; }

    /** The text that captures every setting that shapes a rendering of the loop's sample:
        renderingVersion, the XML state of the loop's "sourceBpm", "relativeBpm",
        "pitchSemitones.xyMode", "pitchSemitones.fine", "pitchSemitones.slices" (values only),
        "formantFactor.xyMode", "formantFactor.slices" (values only), "crossfadeBufferSize"
        and "durmixProcMode", then the master tempo (at most 6 significant digits), the
        stretch factor the stretch source holds (all its digits: ";stretch=" and the number)
        and "-beatSynched" in the "Pitch-Speed" resampling mode. The stretch factor is the one
        a rendering is made with: the sample source derives it from the tempos on the message
        thread, some time after a tempo changed (the host's tempo reaches the master tempo on
        the audio thread), so the tempos alone may name a rendering made with the factor of
        the tempo before. Serialised: one chain never builds two at once. Any thread but the
        audio thread. */
    juce::String makeCacheKey ();

    /** Leads every key text. Renderings of looping samples are circular (their end runs into
        their start) since its first part was added, and cleared of what the stretch spreads
        across sudden changes of level (limitSpreadAroundTransients) since its second; since
        its third, the frames right before a hit hold no more than the sample has there;
        since its fourth, likewise the frames right after the end of a sound. The key texts
        of renderings made before (which may still lie in the disk cache) lack them, so that
        none of those is ever served for a rendering of today. */
    static constexpr const char* renderingVersion =
        "circularLoops;transientSpread;onsetEdges;dropEdges;";

    /** The loop parameters that the key text is made of, in their order. */
    static constexpr std::array<const char*, 9> cacheKeyParameterNames{"sourceBpm",
                                                                       "relativeBpm",
                                                                       "pitchSemitones.xyMode",
                                                                       "pitchSemitones.fine",
                                                                       "pitchSemitones.slices",
                                                                       "formantFactor.xyMode",
                                                                       "formantFactor.slices",
                                                                       "crossfadeBufferSize",
                                                                       "durmixProcMode"};

    /** The sequencers on the stretch source's "pitchSemitones" and "formantFactor". */
    const juce::ReferenceCountedArray<SliceSequencer>& getSliceSequencers () const noexcept
    {
        return sliceSequencers;
    }

    /** Writes, for each of the chain's sequencers, the value of the slice that holds position
        as its current value (nothing where position is a slice start: that slice's event
        writes it). For a rendering that starts inside a slice. Preparation thread. */
    void writeSliceValuesAt (double position);

    /** Prepares for a rendering that starts afresh: no fade of an earlier one runs on. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** What a rendering renders: the decoded sample waiting for it and its URL. A URL without
        a sample: that URL's load failed. Neither: nothing to render (nothing loaded yet, or
        the sample was rendered, or the loop no longer names it). sampleGeneration is the
        loop's sample generation the load was made for (0: not tied to one); version counts
        every change of the input, so a rendering can tell that its input went away. */
    struct Input
    {
        juce::String url;
        PreparedSample::Ptr sample;
        juce::uint32 sampleGeneration = 0;
        juce::uint64 version = 0;
    };

    /** The loop names another sample (or none): a new sample generation, whose number is
        returned. The input waiting or being rendered is withdrawn; a load made for an earlier
        generation is not taken. Any thread but the audio thread (a "fileName" change). */
    juce::uint32 nameNewSample ();
    juce::uint32 getSampleGeneration () const noexcept { return sampleGeneration.load (); }

    /** A load's result for url (null: the load failed), made for a sample generation (0: for
        whatever the loop names); a load for a generation that has passed is not taken. Null
        with an empty URL drops the input. Not the audio thread. */
    void setRawSample (const juce::String& url, PreparedSample::Ptr sample,
                       juce::uint32 generation = 0);
    Input getInput () const;
    /** Drops the input of that version once a rendering has used it; a newer one stays. */
    void consumeInput (juce::uint64 version);
    /** Whether the input is still the one of that version. Lock-free; any thread. */
    bool isInputCurrent (juce::uint64 version) const noexcept
    {
        return inputVersion.load (std::memory_order_acquire) == version;
    }
    PreparedSample::Ptr getRawSample () const { return getInput ().sample; }
    juce::String getSampleUrl () const { return getInput ().url; }

    tvnControllableHandle::FloatParamDefHandle inverseStretchFactor{"inverseStretchFactor"};
    tvnControllableHandle::BoolParamDefHandle adjusting{"adjusting"};
    tvnControllableHandle::BoolParamDefHandle rendering{"rendering"};
    tvnControllableHandle::FloatParamDefHandle pitchSemitonesXy{"pitchSemitones.xyMode"};
    tvnControllableHandle::FloatParamDefHandle pitchSemitonesFine{"pitchSemitones.fine"};
    tvnControllableHandle::FloatParamDefHandle formantFactorXy{"formantFactor.xyMode"};

protected:
    /** Before the rendering's first frame there is nothing to fade from; a rendering that
        began with a lead-in has audio before its sample's first frame. */
    bool playsSilenceBeforeEvent () const noexcept override;
    void segmentRendered (int numSamples) override;

private:
    void buildSliceSequencers (SnapPairFactory& snapFactory);

    SonivoLoop& loop;
    // The input: written by the loads' callbacks (preparation thread) and the loop's sample
    // source (on a "fileName" change), read by the rendering. Never held while rendering.
    juce::CriticalSection inputLock;
    juce::String sampleUrl;
    PreparedSample::Ptr rawSample;
    juce::uint32 rawSampleGeneration = 0;
    std::atomic<juce::uint64> inputVersion{1};
    std::atomic<juce::uint32> sampleGeneration{0};
    juce::CriticalSection keyLock;
    juce::ReferenceCountedObjectPtr<tvnControllableLib::ReferencingControllable> keyControllable;
    juce::ReferenceCountedArray<tvnControllableAPI::Parameter> keyCopies;
    tvnControllableAudio::MemoryAudioSource::Ptr memorySource;
    tvnControllableAudio::DurmixAudioSource::Ptr stretch;
    juce::ReferenceCountedObjectPtr<tvnControllableAudio::BlockSizeLimitingSource> limiter;
    juce::ReferenceCountedArray<SliceSequencer> sliceSequencers;
    bool renderedSincePrepare = false;

    JUCE_DECLARE_NON_COPYABLE (SonivoLoopPreRenderChain)
};
