#include "engine/looptime/EndOfLoopEvent.h"

#include "audiokit/core/AudioEventQueue.h"
#include "controllable/lib/ForwardingValueList.h"
#include "engine/looptime/SliceSequencer.h"

#include <cmath>

namespace
{
/** A begin at or past the sample end starts at the sample start. */
double beginCounted (double begin) noexcept
{
    return begin >= 1.0 ? 0.0 : begin;
}

void setUnitRange (tvnControllableHandle::FloatParamDefHandle& handle, double initial)
{
    handle.minimum.set (0.0);
    handle.maximum.set (1.0);
    handle.defaultValue.set (initial);
}
} // namespace

EndOfLoopEvent::EndOfLoopEvent (LoopTimeHost& loopToUse, SnapPairFactory& snapFactory,
                                Parameter* nextReadPosition, Parameter* totalLength)
    : AbstractAudioEvent (3), loop (loopToUse)
{
    loopingEnabled.defaultValue.set (true);
    setUnitRange (nextBeginLoop, 0.0);
    setUnitRange (nextEndLoop, 0.0);
    setUnitRange (nextLoopLength, 1.0);
    setUnitRange (beginLoopFraction, 0.0);
    setUnitRange (endLoopFraction, 0.0);

    snapFactory.createSnapParameters ("loopSnapTimes", "loopSnapMode", loopSnapTimes, loopSnapMode);
    // The next range offers exactly the loop's snap grid.
    for (auto* handle : {&nextBeginLoop, &nextEndLoop, &nextLoopLength})
        handle->def->setValueList (handle->def->getChoices (),
                                   new tvnControllableLib::ForwardingValueList (
                                       handle->def, loopSnapTimes->getValueList ()));

    addParameter (loopingEnabled.def, false);
    addParameter (nextBeginLoop.def, false);
    addParameter (nextEndLoop.def, true);
    addParameter (nextLoopLength.def, false);
    addParameter (beginLoopFraction.def, false);
    addParameter (endLoopFraction.def, false);
    addParameter (loopSnapTimes.get (), true);
    addParameter (loopSnapMode.get (), false);

    nextEndWriter.attach (nextEndLoop.def->getValue ());
    positionWriter.attach (nextReadPosition->getValue ());
    lengthReader.attach (totalLength->getValue ());

    setTime (endLoopFraction.value.get ());
    endLoopFraction.def->addListener (this, true);
    nextBeginLoop.def->addListener (this, true);
    nextLoopLength.def->addListener (this, false);
}

EndOfLoopEvent::~EndOfLoopEvent ()
{
    endLoopFraction.def->removeListener (this, true);
    nextBeginLoop.def->removeListener (this, true);
    nextLoopLength.def->removeListener (this, false);
}

juce::String EndOfLoopEvent::describe ()
{
    return "EndOfLoopEvent (Priority=" + juce::String (getPriority ()) + ")";
}

bool EndOfLoopEvent::isActive () const
{
    return loopingEnabled.direct->load (std::memory_order_relaxed);
}

void EndOfLoopEvent::applyNextRange ()
{
    const double b = beginCounted (beginLoopFraction.direct->load ());
    if (b != beginLoopFraction.direct->load ())
    {
        // A begin of 1 set directly (as a restored state does) is kept as the 0 it counts as:
        // moved to the sample end, the loop would meet the end-of-sample event there, which
        // sends it to 0, where an end of 0 sends it back to 1, without a frame rendered.
        beginLoopFraction.direct->store (b);
        beginLoopFraction.def->notifyListeners (false);
    }
    const double e = endLoopFraction.direct->load ();
    if (b != appliedBegin || e != appliedEnd)
    {
        // Set directly: becomes the next range.
        double length = e - b;
        if (length <= 0.0)
            length += 1.0;
        if (length > 1.0)
            length -= 1.0;
        nextLoopLength.direct->store (length);
        nextBeginLoop.direct->store (b);
        nextLoopLength.def->notifyListeners (false);
        nextBeginLoop.def->notifyListeners (false);
        appliedBegin = b;
        appliedEnd = e;
        return;
    }

    const double nextBegin = beginCounted (nextBeginLoop.direct->load ());
    const double nextEnd = nextEndLoop.direct->load ();
    if (nextBegin == b && nextEnd == e)
        return;
    beginLoopFraction.direct->store (nextBegin);
    endLoopFraction.direct->store (nextEnd);
    beginLoopFraction.def->notifyListeners (false);
    endLoopFraction.def->notifyListeners (false); // re-times this event
    appliedBegin = nextBegin;
    appliedEnd = nextEnd;
}

void EndOfLoopEvent::perform ()
{
    applyNextRange ();
    moveTo (beginLoopFraction.direct->load ());
}

void EndOfLoopEvent::moveTo (double position)
{
    const int length = lengthReader.get ();
    if (length < 1)
        return;
    if (auto* timeline = timelineAwayFrom (position))
        timeline->setPosition (position);
    const int frame = frameAt (position, length);
    if (frame != positionWriter.get ())
        positionWriter.set (frame);

    writeSliceValuesAt (position);
}

double EndOfLoopEvent::positionAfter (double advance) const noexcept
{
    const double b = beginCounted (beginLoopFraction.direct->load ());
    const double e = endLoopFraction.direct->load ();
    // An end not above the begin plays on through the sample end from 0; 0 is the sample end.
    const double range = e > b ? e - b : e - b + 1.0;
    advance = juce::jmax (0.0, advance);
    if (!isActive () && advance >= range)
        return e > 0.0 ? e : 1.0; // played once: at its end
    const double at = b + std::fmod (advance, range);
    return at >= 1.0 ? at - 1.0 : at;
}

tvnControllableAudio::AudioEventTimeline* EndOfLoopEvent::timelineAwayFrom (double begin) const
{
    auto* queue = getQueue ();
    if (queue == nullptr)
        return nullptr;
    auto* timeline = queue->getTimeline ();
    return std::abs (timeline->getPosition () - begin) >= timeline->getTimeScale () ? timeline
                                                                                     : nullptr;
}

int EndOfLoopEvent::frameAt (double begin, int length) noexcept
{
    return (int)std::nearbyint (begin * (double)length);
}

bool EndOfLoopEvent::changesAudio () const
{
    // As perform, step by step, without writing anything; any step that would write counts.
    const double b = beginLoopFraction.direct->load ();
    const double e = endLoopFraction.direct->load ();
    if (beginCounted (b) != b || b != appliedBegin || e != appliedEnd)
        return true;
    if (beginCounted (nextBeginLoop.direct->load ()) != b || nextEndLoop.direct->load () != e)
        return true;

    const int length = lengthReader.get ();
    if (length < 1)
        return false;
    if (timelineAwayFrom (b) != nullptr || frameAt (b, length) != positionWriter.get ())
        return true;
    for (int s = 0; s < loop.getNumSliceSequencers (); ++s)
    {
        const auto* sequencer = loop.getSliceSequencer (s);
        if (sequencer != nullptr && !sequencer->isFirstSliceStart (b))
            return true;
    }
    return false;
}

double EndOfLoopEvent::beginAfterNextRange () const noexcept
{
    // As applyNextRange: a range set directly is adopted as it is, else a pending one applied.
    const double b = beginCounted (beginLoopFraction.direct->load ());
    if (b != appliedBegin || endLoopFraction.direct->load () != appliedEnd)
        return b;
    return beginCounted (nextBeginLoop.direct->load ());
}

bool EndOfLoopEvent::movesPlayPosition () const
{
    const int length = lengthReader.get ();
    return length >= 1 && frameAt (beginAfterNextRange (), length) != positionWriter.get ();
}

void EndOfLoopEvent::writeSliceValuesAt (double position)
{
    // A note-on for every loop at once reaches here with each loop's sequencers out of the
    // cache: asked for all of them first, their memory arrives together instead of one after
    // the other.
    for (int s = 0; s < loop.getNumSliceSequencers (); ++s)
        if (auto* sequencer = loop.getSliceSequencer (s))
            sequencer->prefetchForLoopEnd ();
    for (int s = 0; s < loop.getNumSliceSequencers (); ++s)
    {
        auto* sequencer = loop.getSliceSequencer (s);
        // A position on the first slice start (the usual begin) leaves nothing to write:
        // settled without the lock, which would otherwise be taken and released for nothing.
        if (sequencer == nullptr || sequencer->isFirstSliceStart (position))
            continue;
        // Never waits on the audio thread: a sequencer being rebuilt is passed over.
        const juce::ScopedTryLock tl (sequencer->getLock ());
        if (!tl.isLocked ())
            continue;
        double value = 0.0;
        if (sequencer->findValueInsideSlice (position, value))
            sequencer->writeCurrentValue (value);
    }
}

void EndOfLoopEvent::parameterChanged (const Parameter::Ptr& parameter)
{
    if (parameter.get () == endLoopFraction.def)
    {
        setTime (endLoopFraction.value.get ());
        return;
    }
    double nextEnd = nextBeginLoop.value.get () + nextLoopLength.value.get ();
    if (nextEnd >= 1.0)
        nextEnd -= 1.0;
    if (nextEnd < 0.0)
        nextEnd += 1.0;
    nextEndWriter.set (nextEnd);
}
