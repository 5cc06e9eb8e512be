#include "engine/looptime/SliceSequencer.h"

#include "controllable/lib/ScopedChangePostponer.h"
#include "engine/looptime/LockedValueList.h"
#include "engine/looptime/SliceEvent.h"

#include <algorithm>

using tvnControllableAPI::Parameter;
using tvnControllableAPI::ParameterDef;

SliceSequencer::SliceSequencer (Parameter* targetToUse,
                                tvnControllableAudio::AudioEventQueue& queueToUse,
                                SnapPairFactory& snapFactory)
    : queue (&queueToUse), target (targetToUse)
{
    const auto name = target->getName ();
    slices = dynamic_cast<ParameterDef*> (target->createCopy (name + ".slices", nullptr));
    jassert (slices != nullptr);
    // The audio thread and the preparation thread read the slice values under the lock; a
    // restored state rewrites them on the message thread, so its edits take the lock too.
    slicesList = LockedValueList::install (*slices, lock);

    snapFactory.createSnapParameters (name + ".snapTimes", name + ".snapMode", snapTimes, snapMode);
    snapTimes->addListener (this, true);

    addParameter (snapMode.get (), false);
    addParameter (slices.get (), false);
    addParameter (snapTimes.get (), true); // follows the saved mode

    auto* type = target->getType ();
    if (type->isFloat ())
    {
        floatTargetWriter.attach (target->getValue ());
        floatSlicesWriter.attach (slices->getValue ());
    }
    else if (type->isBool ())
    {
        boolTargetWriter.attach (target->getValue ());
        boolSlicesWriter.attach (slices->getValue ());
    }
}

SliceSequencer::~SliceSequencer ()
{
    slicesList->detach (); // the parameter may outlive the lock
    snapTimes->removeListener (this, true);
    const juce::ScopedLock ql (queue->getLock ());
    for (int i = sliceEvents.size (); --i >= 0;)
        queue->removeEvent (sliceEvents.getObjectPointerUnchecked (i));
}

void SliceSequencer::setCombiner (FloatValueCombiner* newCombiner)
{
    const juce::ScopedLock sl (lock);
    combiner = newCombiner;
}

int SliceSequencer::getNumSliceEvents () const
{
    const juce::ScopedLock sl (lock);
    return sliceEvents.size ();
}

SliceSequencer::EventPtr SliceSequencer::getSliceEvent (int index) const
{
    const juce::ScopedLock sl (lock);
    return sliceEvents[index];
}

bool SliceSequencer::findValueInsideSlice (double position, double& value) const
{
    return findValue (position, false, value);
}

bool SliceSequencer::findValueAt (double position, double& value) const
{
    return findValue (position, true, value);
}

bool SliceSequencer::findValue (double position, bool atSliceStart, double& value) const
{
    const int n = sliceEvents.size ();
    if (n < 1)
        return false;
    // The last slice that starts at or before the position; before the first start, the first.
    // The starts are read from the sequencer's own copy of the events' times: one contiguous
    // array instead of a visit to every event object (a loop end asks every sequencer of
    // every loop at once). Asked for the inside of a slice only, a begin on a slice start
    // (the usual case) is settled here without a look at the value list.
    int slice = 0;
    if (startsRising.load (std::memory_order_relaxed))
    {
        if (!atSliceStart && position == firstStart.load (std::memory_order_relaxed))
            return false;
        const double* starts = sliceStarts.begin ();
        slice = juce::jmax (0, (int)(std::upper_bound (starts, starts + n, position) - starts) - 1);
        if (!atSliceStart && starts[slice] == position)
            return false;
    }
    else
    {
        const double* starts = sliceStarts.begin ();
        slice = n - 1;
        while (slice > 0 && starts[slice] > position)
            --slice;
        if (!atSliceStart && starts[slice] == position)
            return false;
    }
    // The list's own array, read without counted copies of its entries.
    const auto& values = slices->getValueList ()->getItems ();
    if (values.size () != n)
        return false;
    const auto* item = values.getObjectPointerUnchecked (slice);
    if (item == nullptr)
        return false;
    value = item->getAsDouble ();
    return true;
}

void SliceSequencer::prefetchForLoopEnd () const noexcept
{
    const auto* first = reinterpret_cast<const char*> (&lock);
    const auto* last = reinterpret_cast<const char*> (&startsRising);
    for (const char* line = first; line <= last; line += 64)
        __builtin_prefetch (line);
    __builtin_prefetch (last);
}

void SliceSequencer::rebuildSliceEvents ()
{
    const juce::ScopedLock sl (lock);
    auto* list = slices->getValueList ();
    auto* times = snapTimes->getValueList ();
    const int timeCount = times->size ();
    if (list->size () == 0 && timeCount >= 2)
        for (int i = 0; i < timeCount - 1; ++i)
            list->addNew ();

    // Made before the queue is locked, so the audio thread never waits for allocations.
    juce::ReferenceCountedArray<tvnControllableAudio::AbstractAudioEvent> fresh;
    juce::Array<double> freshStarts;
    for (int i = 0; i < timeCount - 1; ++i)
    {
        const double start = times->getItem (i)->getAsDouble ();
        auto event = createSliceEvent (i, slices.get (), target.get (), start);
        freshStarts.add (event != nullptr ? event->getTime () : start);
        fresh.add (event.get ());
    }

    // Room for the new set beside the old one, made outside the queue's lock.
    queue->reserve (queue->getNumEvents () + fresh.size ());
    {
        // One hold of the queue's lock for the whole swap: the render loop finds either the
        // old set or the new one, never a mix.
        const juce::ScopedLock ql (queue->getLock ());
        queue->replaceEvents (sliceEvents, fresh);
        sliceEvents.swapWith (fresh);
        sliceStarts.swapWith (freshStarts);
        bool rising = true;
        for (int i = 1; i < sliceStarts.size (); ++i)
            rising = rising && sliceStarts.getUnchecked (i - 1) < sliceStarts.getUnchecked (i);
        // Cleared first and set last, so that a lock-free reader racing the swap mostly finds
        // the order unknown; whatever it finds, it only passes the sequencer by, which is what
        // its try-lock would have done during the rebuild.
        startsRising.store (false, std::memory_order_relaxed);
        firstStart.store (sliceStarts.isEmpty () ? 0.0 : sliceStarts.getFirst (),
                          std::memory_order_relaxed);
        startsRising.store (rising, std::memory_order_release);
    }
}

void SliceSequencer::parameterChanged (const Parameter::Ptr& parameter)
{
    if (parameter.get () != snapTimes.get ())
        return;
    const juce::ScopedLock sl (lock);
    updateSliceValues ();
    rebuildSliceEvents ();
}

void SliceSequencer::updateSliceValues ()
{
    const juce::ScopedLock sl (lock);
    const int m = snapTimes->getValueList ()->size () - 1;
    const int n = slices->getValueList ()->size ();
    if (m != n && m >= 0)
    {
        tvnControllableLib::ScopedChangePostponer postponer;
        postponer.add (slices.get ());
        respreadValues (m);
    }
    slices->notifyListeners (false);
}

void SliceSequencer::respreadValues (int newCount)
{
    auto* list = slices->getValueList ();
    const juce::ReferenceCountedArray<tvnControllableAPI::ParameterValue> old (list->getItems ());
    const int n = old.size ();
    list->clear ();
    if (n == 0)
    {
        // Nothing to spread: every slice starts at the default.
        for (int j = 0; j < newCount; ++j)
            list->addNew ();
        return;
    }
    const float step = (float)newCount / (float)n;
    for (int j = 0; j < newCount; ++j)
    {
        const int from = juce::jlimit (0, n - 1, (int)((float)j / step));
        list->addNew ()->assign (*old.getObjectPointerUnchecked (from));
    }
}

SliceSequencer::EventPtr SliceSequencer::createSliceEvent (int index, Parameter* slicesParameter,
                                                           Parameter* targetParameter, double time)
{
    return new SliceEvent (index, lock, slicesParameter,
                           setTargetDirectly ? targetParameter : nullptr, time);
}

void SliceSequencer::writeCurrentValue (double value)
{
    if (boolTargetWriter.isAttached ())
    {
        const bool flag = value > 0.5;
        boolSlicesWriter.set (flag);
        boolTargetWriter.set (flag);
        return;
    }
    floatSlicesWriter.set (value);
    // With a combiner the target follows the slice value; writing it too would leave the raw
    // slice value in it whenever the slice value itself did not change.
    if (combiner == nullptr)
        floatTargetWriter.set (value);
}
