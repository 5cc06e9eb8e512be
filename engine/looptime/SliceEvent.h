#pragma once

#include "audiokit/core/AudioEvent.h"
#include "audiokit/sources/SliceAwareResampler.h"
#include "controllable/lib/ShortcutValues.h"

/** The event at the start of one slice of a slice sequencer: when the loop reaches it, it
    writes the slice's value (entry index of the sequencer's slices list) as the current slice
    value and, with a second target, into that target too. At equal times it fires after the
    loop's end events (priority 2 by default).

    Lifecycle: reference counted; made by its sequencer, queued and dequeued only by it.
    Threads: isActive and perform run on the audio thread; both try-lock the sequencer's lock
    (the lock that guards the slices list) and do nothing while a rebuild holds it.
*/
class SliceEvent : public tvnControllableAudio::AbstractAudioEvent
{
public:
    using Parameter = tvnControllableAPI::Parameter;

    SliceEvent (int index, const juce::CriticalSection& sequencerLock, Parameter* slicesParameter,
                Parameter* secondTarget, double time, int priority = 2);

    juce::String describe () override;

    /** False past the list's end; for float and bool lists true when the slice's value
        differs from the current one; otherwise true. */
    bool isActive () const override;
    void perform () override;
    /** True for this kind; the kinds derived from it do more. */
    bool onlyWritesValue () const noexcept override { return true; }

    int getSliceIndex () const noexcept { return index; }

protected:
    /** Writes the slice's value; the caller holds the sequencer's lock. */
    void writeSliceValue ();
    int getSliceCount () const;
    /** Entry sliceIndex of the slices list, null past its end; the caller holds the
        sequencer's lock. */
    tvnControllableAPI::ParameterValue* findSliceItem (int sliceIndex) const;

    const int index;
    const juce::CriticalSection& sequencerLock;
    Parameter::Ptr slices;
    const bool isFloat, isBool;
    tvnControllableLib::BoolShortcutValue slicesBool, targetBool;
    tvnControllableLib::FloatShortcutValue slicesFloat, targetFloat;
    const bool hasSecondTarget;
};

/** The slice event of the per-slice reverse flags. It always fires: entering a reversed slice
    (or leaving one) moves the sample source's read position to where that slice's audio lies
    in the playing direction, then writes the slice's flag into the current flag and into the
    source's "reverse". Priority 1, so it follows the other slice events at the same time.
    Between two forward slices it changes nothing audible (changesAudio).
*/
class ReverseSliceEvent : public SliceEvent
{
public:
    ReverseSliceEvent (int index, const juce::CriticalSection& sequencerLock,
                       Parameter* slicesParameter, Parameter* reverseTarget, Parameter* totalLength,
                       Parameter* nextReadPosition, double time);

    bool isActive () const override { return true; }
    void perform () override;
    bool changesAudio () const override;
    /** All it changes is where and in which direction the source reads: as changesAudio. */
    bool movesPlayPosition () const override { return changesAudio (); }
    bool onlyWritesValue () const noexcept override { return false; }

private:
    tvnControllableLib::IntShortcutValue lengthReader, positionWriter;
};

/** The slice event of the resampling ratio: hands the resampler the slice it enters, re-times
    its repeat event and restarts it at the position, then writes the slice's ratio. Always
    fires; it changes nothing audible (changesAudio) when the slice keeps the ratio, the
    resampler is not silenced and its restart leaves the read position in place (mode 0, or a
    ratio of 1). */
class ResamplerSliceEvent : public SliceEvent
{
public:
    ResamplerSliceEvent (int index, const juce::CriticalSection& sequencerLock,
                         Parameter* slicesParameter,
                         tvnControllableAudio::SliceAwareResampler& resampler, double time);

    bool isActive () const override { return true; }
    void perform () override;
    bool changesAudio () const override;
    /** True when the resampler's restart moves the read position (outside mode 0). */
    bool movesPlayPosition () const override;
    bool onlyWritesValue () const noexcept override { return false; }

    tvnControllableAudio::SliceAwareResampler& getResampler () const noexcept { return *resampler; }

private:
    tvnControllableAudio::SliceAwareResampler::Ptr resampler;
};
