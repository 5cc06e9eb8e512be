#pragma once

#include "audiokit/core/AudioEvent.h"
#include "audiokit/core/CrossfadeableSource.h"
#include "audiokit/sources/Resampler.h"
#include "controllable/lib/ShortcutValues.h"

#include <atomic>

namespace tvnControllableAudio
{
/** The resampler of a sliced loop. When a slice plays at a changed speed it no longer fits
    its place in the slice grid; "resamplingMode" decides what happens where the slice's own
    audio would have ended: 0 "Vari-Speed" and 3 "Pitch-Speed" nothing (the loop's length
    changes by the ratio, written to "resamplingLengthRatio"), 1 "Sliced" silence until the
    next slice, 2 "Looped" a restart of the slice. The point is a ResamplerRepeatEvent on the
    chain's timeline, whose times are fractions of the source. restartAt repositions the
    chain's memory source at a slice start, taking slice reversal into account.

    The resampling reads its input a few frames ahead. When something moves the memory
    source's read position between two blocks (a restart, a reversed slice, a loop end), the
    next block finds it elsewhere than where the last one left it: a position among the
    frames read ahead is where the input runs on anyway (the position goes back to where it
    was, nothing is skipped or repeated), any other is a jump, and the frames read ahead,
    material from past the point the loop left, are dropped so that the new place plays at
    once. As a crossfadeable member it saves and restores the resampling's state around a
    cross-fade's rendering, which so leaves no trace in the input it holds.

    Lifecycle: reference counted; built with the memory source's "nextReadPosition" and
    "totalLength", appended to the loop chain (which queues the repeat event); the owner sets
    the slice reverse flags, the slice fields and calls restartAt from its slice events.
    Threads: "resamplingMode" and "resamplingRatio" may change on any thread (the repeat is
    re-timed under the queue's lock); rendering, the repeat event and restartAt run on the
    chain's rendering thread. The slice fields are atomics.
*/
class SliceAwareResampler : public Resampler,
                            public tvnControllableAPI::ParameterChangeListener,
                            public CrossfadeableSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SliceAwareResampler>;

    /** Fires where the resampled slice ends; see the class comment for what it does. */
    class ResamplerRepeatEvent : public AbstractAudioEvent
    {
    public:
        explicit ResamplerRepeatEvent (SliceAwareResampler& owner);

        /** True unless the mode is 0 or the ratio is exactly 1. */
        bool isActive() const override;
        juce::String describe() override;
        void perform() override;
        /** In the "Sliced" mode the slice's audio ends; in the "Looped" mode it sends the
            source back to the slice begin. */
        bool movesPlayPosition() const override;

    private:
        SliceAwareResampler& owner;
    };

    SliceAwareResampler (tvnControllableAPI::Parameter* readPositionParameter,
                         tvnControllableAPI::Parameter* totalLengthParameter);
    ~SliceAwareResampler() override;

    void inputChanged (AudioSourceChain* chain, AudioSourceProvider* previousInput,
                       AudioSourceProvider* newInput) override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** "resamplingMode" or "resamplingRatio" changed. */
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;

    /** Moves the memory source to position (a fraction of the source, 0..1). Does nothing
        while the source is empty. */
    void restartAt (double position);

    void saveState() override;
    void restoreState() override;
    /** Also forgets where the last block left the input: the next block starts afresh from
        wherever the input is. */
    void forgetHistory() override;

    /** Whether restartAt (position) would move the memory source. Rendering thread. */
    bool restartMoves (double position) const;

    /** Whether restartAt would leave the read position where it is, wherever it restarts: an
        empty source, or a ratio of 1 with the slice reverse flags there to read (a restart
        then finds its target in place). Rendering thread. */
    bool restartKeepsPosition() const;

    /** Sets the timeline time of the next repeat: the first multiple of the resampled slice
        length after the slice start that lies more than one output sample ahead. */
    void scheduleNextRepeat();

    /** One bool per slice in the parameter's value list; set once before rendering. A
        wholly reversed sample ("globalReverse") needs nothing here: the source then plays the
        reversed buffer, whose positions run with the timeline. When the list is rewritten on
        another thread, flagsLock is the lock its writer holds: restartAt only tries it, and
        while it is taken restarts as if no slice were reversed rather than read a list being
        rewritten. */
    void setSliceReverseFlags (tvnControllableAPI::Parameter* flags,
                               const juce::CriticalSection* flagsLock = nullptr);

    void setSliceBeginTime (double t) noexcept
    {
        sliceBeginTime.store (t, std::memory_order_relaxed);
    }
    double getSliceBeginTime() const noexcept
    {
        return sliceBeginTime.load (std::memory_order_relaxed);
    }
    void setSliceLength (double l) noexcept { sliceLength.store (l, std::memory_order_relaxed); }
    double getSliceLength() const noexcept { return sliceLength.load (std::memory_order_relaxed); }
    void setSilenced (bool s) noexcept { silenced.store (s, std::memory_order_relaxed); }
    bool isSilenced() const noexcept { return silenced.load (std::memory_order_relaxed); }

    ResamplerRepeatEvent* getRepeatEvent() const noexcept { return repeatEvent.get(); }
    int getMode() const noexcept { return mode.direct->load (std::memory_order_relaxed); }

private:
    /** Where restartAt (position) sends the memory source, or -1 when it leaves it alone. */
    int restartTarget (double position) const;

    /** Whether the memory source at frame position plays on from the input the resampling
        holds: the frames it read ahead, or the one after them. */
    bool runsOnFromHeldInput (int position) const;
    /** Before a block, with lock held, when the resampling holds input or the last block was
        resampled: takes up a move of the read position made since (see the class comment). */
    void followInputPosition();

    juce::ReferenceCountedObjectPtr<ResamplerRepeatEvent> repeatEvent;
    std::atomic<double> sliceBeginTime{0.0};
    std::atomic<double> sliceLength{1.0};
    std::atomic<bool> silenced{false};
    tvnControllableHandle::IntParamDefHandle mode;
    tvnControllableLib::IntShortcutValue readPosition;
    tvnControllableLib::IntShortcutValue totalLength;
    tvnControllableHandle::FloatParamDefHandle lengthRatio;
    tvnControllableAPI::Parameter::Ptr sliceReverseFlags;
    const juce::CriticalSection* sliceReverseLock = nullptr;
    // The read position the last resampled block left, when known (not after a block the
    // input passed straight through).
    int inputEnd = 0;
    bool inputEndKnown = false;
    int savedInputEnd = 0;
    bool savedInputEndKnown = false, savedBypassing = false;

    JUCE_DECLARE_NON_COPYABLE (SliceAwareResampler)
};
} // namespace tvnControllableAudio
