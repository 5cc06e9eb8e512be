/*
 * Applies the value of a slice when the timeline reaches its start. The base event copies entry
 * index of the slices list into that parameter's current value and, if there is one, into a second
 * target; the reverse kind also moves the read position, and the resampler kind restarts the
 * resampler. The queries and perform share the sequencer's lock with the threads that edit the
 * list. Where they read the list they only try that lock, so the audio thread never waits and an
 * event that finds it taken does nothing.
 */
#include "engine/looptime/SliceEvent.h"

#include "audiokit/core/AudioEventQueue.h"

using tvnControllableAPI::Parameter;

SliceEvent::SliceEvent (int sliceIndex, const juce::CriticalSection& lockToUse,
                        Parameter* slicesParameter, Parameter* secondTarget, double time,
                        int priority)
    : AbstractAudioEvent (priority), index (sliceIndex), sequencerLock (lockToUse),
      slices (slicesParameter), isFloat (slicesParameter->getType ()->isFloat ()),
      isBool (slicesParameter->getType ()->isBool ()), hasSecondTarget (secondTarget != nullptr)
{
    setTime (time);
    // The type of the slices parameter also decides how the second target is attached, so both
    // must be of the same kind. Other types get no shortcut and are copied by assign.
    if (isFloat)
        slicesFloat.attach (slicesParameter->getValue ());
    else if (isBool)
        slicesBool.attach (slicesParameter->getValue ());
    if (secondTarget != nullptr)
    {
        if (isFloat)
            targetFloat.attach (secondTarget->getValue ());
        else if (isBool)
            targetBool.attach (secondTarget->getValue ());
    }
}

juce::String SliceEvent::describe ()
{
    return "SliceEvent for " + slices->getName () + " (Priority=" + juce::String (getPriority ()) +
           ")";
}

int SliceEvent::getSliceCount () const
{
    return slices->getValueList ()->size ();
}

bool SliceEvent::isActive () const
{
    const juce::ScopedTryLock tl (sequencerLock);
    if (!tl.isLocked ())
        return false;
    // The list may have become shorter since this event was made, so its index can lie past the
    // end.
    const auto* item = findSliceItem (index);
    if (item == nullptr)
        return false;
    // Entering a slice with the value already in force is no change: after 0.5, another 0.5 leaves
    // the event inactive. The second target is not compared.
    if (isFloat)
        return item->getAsDouble () != slicesFloat.get ();
    if (isBool)
        return item->getAsBool () != slicesBool.get ();
    return true;
}

void SliceEvent::perform ()
{
    const juce::ScopedTryLock tl (sequencerLock);
    if (tl.isLocked ())
        writeSliceValue ();
}

tvnControllableAPI::ParameterValue* SliceEvent::findSliceItem (int sliceIndex) const
{
    // A plain pointer from the list's own array: a counted copy per look-up would write to
    // every value object the audio thread only reads (a note-on for all loops asks hundreds).
    const auto& items = slices->getValueList ()->getItems ();
    return juce::isPositiveAndBelow (sliceIndex, items.size ())
               ? items.getObjectPointerUnchecked (sliceIndex)
               : nullptr;
}

void SliceEvent::writeSliceValue ()
{
    auto* item = findSliceItem (index);
    if (item == nullptr)
        return;
    if (isFloat)
    {
        const double v = item->getAsDouble ();
        slicesFloat.set (v);
        if (hasSecondTarget)
            targetFloat.set (v);
    }
    else if (isBool)
    {
        const bool b = item->getAsBool ();
        slicesBool.set (b);
        if (hasSecondTarget)
            targetBool.set (b);
    }
    else
    {
        // Other types have no attached shortcut, so the whole item is assigned to the current
        // value; a second target is not written in this case.
        slices->getValue ()->assign (*item);
    }
}

ReverseSliceEvent::ReverseSliceEvent (int sliceIndex, const juce::CriticalSection& lockToUse,
                                      Parameter* slicesParameter, Parameter* reverseTarget,
                                      Parameter* totalLength, Parameter* nextReadPosition,
                                      double time)
    : SliceEvent (sliceIndex, lockToUse, slicesParameter, reverseTarget, time, 1)
{
    lengthReader.attach (totalLength->getValue ());
    positionWriter.attach (nextReadPosition->getValue ());
}

void ReverseSliceEvent::perform ()
{
    const juce::ScopedTryLock tl (sequencerLock);
    if (!tl.isLocked ())
        return;
    const auto* item = findSliceItem (index);
    auto* queue = getQueue ();
    if (item == nullptr || queue == nullptr)
        return;
    const bool reversed = item->getAsBool ();
    // Has to be read before the flag is overwritten below: it tells that playback is leaving a
    // reversed slice, and then the read position must return to the unmirrored timeline position
    // even if the new slice plays forward.
    const bool wasReversed = slicesBool.get ();
    if (reversed || wasReversed)
    {
        double p = queue->getTimeline ()->getPosition ();
        if (reversed)
        {
            // The reversed sample holds slice i of n at (n - 1 - i) / n: mirror the position.
            const double n = (double)getSliceCount ();
            // At the start of slice 1 of 4 the timeline is at 0.25, which becomes 0.75 - 0.25 =
            // 0.5, the place of slice 1 in the reversed sample.
            p = (n - 1.0) / n - p;
        }
        // Adding 0.5 before the cast rounds to the nearest frame: 0.5 of 1001 frames is 500.5 and
        // gives 501.
        const int frame = (int)(p * (double)lengthReader.get () + 0.5);
        if (frame != positionWriter.get ())
            positionWriter.set (frame);
    }
    slicesBool.set (reversed);
    targetBool.set (reversed);
}

bool ReverseSliceEvent::changesAudio () const
{
    // As perform: with neither this slice nor the one before it reversed (nor the source),
    // it writes false over false and leaves the read position alone.
    const juce::ScopedTryLock tl (sequencerLock);
    if (!tl.isLocked ())
        return false;
    const auto* item = findSliceItem (index);
    if (item == nullptr || getQueue () == nullptr)
        return false;
    // The middle term covers leaving a reversed slice; the last covers a source whose reverse flag
    // was switched on elsewhere, which perform would turn off.
    return item->getAsBool () || slicesBool.get () || targetBool.get ();
}

ResamplerSliceEvent::ResamplerSliceEvent (int sliceIndex, const juce::CriticalSection& lockToUse,
                                          Parameter* slicesParameter,
                                          tvnControllableAudio::SliceAwareResampler& r, double time)
    : SliceEvent (sliceIndex, lockToUse, slicesParameter, nullptr, time, 2), resampler (&r)
{
}

bool ResamplerSliceEvent::changesAudio () const
{
    const juce::ScopedTryLock tl (sequencerLock);
    if (!tl.isLocked () || getQueue () == nullptr || getSliceCount () < 1)
        return false; // perform does nothing either
    // Without a float ratio there is nothing to compare, so a change is assumed. A silenced
    // resampler becomes audible again in perform, which is a change even at an equal ratio.
    if (!isFloat || resampler->isSilenced ())
        return true;
    if (const auto* item = findSliceItem (index); item != nullptr && item->getAsDouble () != slicesFloat.get ())
        return true;
    // With the ratio unchanged only the restart is left, and perform makes it only outside mode 0.
    return resampler->getMode () != 0 && !resampler->restartKeepsPosition ();
}

bool ResamplerSliceEvent::movesPlayPosition () const
{
    // Takes no lock because it asks the queue and the resampler and never reads the slices list.
    auto* queue = getQueue ();
    return queue != nullptr && resampler->getMode () != 0 &&
           resampler->restartMoves (queue->getTimeline ()->getPosition ());
}

void ResamplerSliceEvent::perform ()
{
    const juce::ScopedTryLock tl (sequencerLock);
    if (!tl.isLocked ())
        return;
    auto* queue = getQueue ();
    const int n = getSliceCount ();
    if (queue == nullptr || n < 1)
        return;
    // The slice's begin and length are set before the repeat is scheduled and the resampler
    // restarted. Both are fractions of the loop: 8 slices give a length of 0.125. The check above
    // keeps n from being 0 in that division.
    resampler->setSliceBeginTime (getTime ());
    resampler->setSliceLength (1.0 / (double)n);
    // The resampler re-times its repeat event itself, and only outside mode 0 and ratio 1.
    resampler->scheduleNextRepeat ();
    // The restart uses the timeline's present position, which need not equal this event's own
    // time.
    if (resampler->getMode () != 0)
        resampler->restartAt (queue->getTimeline ()->getPosition ());
    resampler->setSilenced (false);
    // The ratio comes last, so the calls above run before this event changes the current slice
    // value. An index past the end writes nothing, though the resampler has been restarted.
    writeSliceValue ();
}
