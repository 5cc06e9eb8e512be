#include "audiokit/sources/SliceAwareResampler.h"

#include "audiokit/core/AudioEventQueue.h"
#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/sources/ResamplingModeValueConverter.h"
#include "controllable/api/ParameterValue.h"
#include "controllable/api/ParameterValueList.h"

#include <cmath>

namespace tvnControllableAudio
{
SliceAwareResampler::ResamplerRepeatEvent::ResamplerRepeatEvent (SliceAwareResampler& o)
    : AbstractAudioEvent (3), owner (o)
{
}

bool SliceAwareResampler::ResamplerRepeatEvent::isActive() const
{
    return owner.getMode() != 0 && owner.getRatio() != 1.0;
}

juce::String SliceAwareResampler::ResamplerRepeatEvent::describe()
{
    return "ResamplerRepeatEvent at " + juce::String (getTime()) +
           " with sliceBeginTime=" + juce::String (owner.getSliceBeginTime());
}

void SliceAwareResampler::ResamplerRepeatEvent::perform()
{
    switch (owner.getMode())
    {
    case 1:
        owner.setSilenced (true);
        break;
    case 2:
        owner.restartAt (owner.getSliceBeginTime());
        owner.scheduleNextRepeat();
        break;
    default:
        break;
    }
}

bool SliceAwareResampler::ResamplerRepeatEvent::movesPlayPosition() const
{
    // "Sliced": the slice's audio ends here; what lies past it in the source (the next
    // slice) is not played.
    const int m = owner.getMode();
    return (m == 1 && !owner.isSilenced())
           || (m == 2 && owner.restartMoves (owner.getSliceBeginTime()));
}

SliceAwareResampler::SliceAwareResampler (tvnControllableAPI::Parameter* readPositionParameter,
                                          tvnControllableAPI::Parameter* totalLengthParameter)
    : mode ("resamplingMode"), lengthRatio ("resamplingLengthRatio")
{
    mode.def->setConverter (new ResamplingModeValueConverter());
    for (int choice : {1, 2, 0, 3})
        mode.choices.add (choice);
    mode.defaultValue.set (2);
    lengthRatio.value.set (1.0);
    addParameter (mode.def, false);
    addParameter (lengthRatio.def, true);

    if (readPositionParameter != nullptr)
        readPosition.attach (readPositionParameter->getValue());
    if (totalLengthParameter != nullptr)
        totalLength.attach (totalLengthParameter->getValue());

    mode.def->addListener (this, true);
    ratio.def->addListener (this, true);
    repeatEvent = new ResamplerRepeatEvent (*this);
}

SliceAwareResampler::~SliceAwareResampler()
{
    mode.def->removeListener (this, true);
    ratio.def->removeListener (this, true);
    if (auto* queue = repeatEvent->getQueue())
        queue->removeEvent (repeatEvent.get());
}

void SliceAwareResampler::inputChanged (AudioSourceChain* chain, AudioSourceProvider* previousInput,
                                        AudioSourceProvider* newInput)
{
    Resampler::inputChanged (chain, previousInput, newInput);
    if (newInput != nullptr && chain != nullptr && repeatEvent->getQueue() == nullptr)
        chain->getEventQueue()->addEvent (repeatEvent.get());
}

void SliceAwareResampler::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (isSilenced())
    {
        // The input stays where the slice's audio ended.
        if (!info.buffer->hasBeenCleared())
            info.clearActiveBufferRegion();
        return;
    }
    // One lock for the whole block: a block that moves nothing costs what it did before.
    const juce::ScopedLock sl (lock);
    // Nothing held and no block resampled since the last change: nothing to take up.
    if (resamplingSource != nullptr && (inputEndKnown || resamplingSource->getHeldFrames() > 0))
        followInputPosition();
    renderBlock (info);
    if (bypassing)
    {
        // The input passed straight through and nothing is held: nothing to follow.
        inputEndKnown = false;
    }
    else if (readPosition.isAttached())
    {
        inputEnd = readPosition.get();
        inputEndKnown = true;
    }
}

bool SliceAwareResampler::runsOnFromHeldInput (int position) const
{
    if (resamplingSource == nullptr || !inputEndKnown)
        return false;
    const int held = resamplingSource->getHeldFrames();
    auto offset = (juce::int64)position - ((juce::int64)inputEnd - held);
    // A looping source wraps: its first frames follow its last.
    if (const int length = totalLength.get(); length > 0 && (offset < 0 || offset > held))
        offset = ((offset % length) + length) % length;
    return offset >= 0 && offset <= held;
}

void SliceAwareResampler::followInputPosition()
{
    if (!readPosition.isAttached())
        return;
    if (inputEndKnown)
    {
        const int now = readPosition.get();
        if (now != inputEnd)
        {
            if (runsOnFromHeldInput (now))
                readPosition.set (inputEnd); // the input runs on after what is held
            else
                resamplingSource->dropHeldInput(); // a jump: play the new place at once
        }
    }
    // At ratio 1 the input passes straight through (the base drops what is held): it goes
    // back to the frame the resampling reads now, so that nothing read ahead is skipped.
    const int held = resamplingSource->getHeldFrames();
    if (held > 0 && getRatio() == 1.0 && !bypassing)
    {
        const int length = totalLength.get();
        auto back = (juce::int64)readPosition.get() - held;
        if (back < 0 && length > 0)
            back = ((back % length) + length) % length;
        readPosition.set ((int)juce::jmax ((juce::int64)0, back));
    }
}

void SliceAwareResampler::forgetHistory()
{
    const juce::ScopedLock sl (lock);
    Resampler::forgetHistory();
    inputEndKnown = false;
}

void SliceAwareResampler::saveState()
{
    const juce::ScopedLock sl (lock);
    if (resamplingSource != nullptr)
        resamplingSource->saveState();
    savedInputEnd = inputEnd;
    savedInputEndKnown = inputEndKnown;
    savedBypassing = bypassing;
}

void SliceAwareResampler::restoreState()
{
    const juce::ScopedLock sl (lock);
    if (resamplingSource != nullptr)
        resamplingSource->restoreState();
    inputEnd = savedInputEnd;
    inputEndKnown = savedInputEndKnown;
    bypassing = savedBypassing;
}

void SliceAwareResampler::parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter)
{
    if (parameter.get() != mode.def && parameter.get() != ratio.def)
        return;
    const int m = getMode();
    lengthRatio.direct->store (m == 0 || m == 3 ? getRatio() : 1.0, std::memory_order_relaxed);
    lengthRatio.def->notifyListeners (false);
    if (m != 1)
        setSilenced (false);
    scheduleNextRepeat();
}

void SliceAwareResampler::scheduleNextRepeat()
{
    const double r = getRatio();
    if (getMode() == 0 || r == 1.0)
        return;
    auto* queue = repeatEvent->getQueue();
    auto* timeline = queue != nullptr ? queue->getTimeline() : nullptr;
    const double step = getSliceLength() / r;
    // A zero, negative or NaN step would never pass the position.
    if (timeline == nullptr || !std::isfinite (step) || step <= 0.0)
        return;

    const double begin = getSliceBeginTime();
    const double limit = timeline->getPosition() + timeline->getTimeScale();
    // The first multiple of step after begin that lies beyond limit, computed directly.
    double n = std::max (1.0, std::floor ((limit - begin) / step) + 1.0);
    double t = begin + n * step;
    while (t <= limit)
        t = begin + (++n) * step;
    while (n > 1.0 && begin + (n - 1.0) * step > limit)
        t = begin + (--n) * step;
    repeatEvent->setTime (t);
}

void SliceAwareResampler::setSliceReverseFlags (tvnControllableAPI::Parameter* flags,
                                                const juce::CriticalSection* flagsLock)
{
    sliceReverseFlags = flags;
    sliceReverseLock = flagsLock;
}

bool SliceAwareResampler::restartKeepsPosition() const
{
    if (totalLength.get() <= 0)
        return true;
    if (getRatio() != 1.0)
        return false;
    static const juce::CriticalSection unshared;
    const juce::ScopedTryLock flagsHeld (sliceReverseLock != nullptr ? *sliceReverseLock : unshared);
    auto* list = sliceReverseFlags != nullptr && flagsHeld.isLocked() ? sliceReverseFlags->getValueList() : nullptr;
    return list != nullptr && list->size() > 0;
}

int SliceAwareResampler::restartTarget (double position) const
{
    const int length = totalLength.get();
    // An empty source has no position to go to (and the modulo would divide by zero).
    if (length <= 0)
        return -1;
    const auto targetFor = [length] (double p)
    {
        auto target = (juce::int64) ((double)length * p + 0.500000001) % length;
        return (int)(target < 0 ? target + length : target);
    };

    static const juce::CriticalSection unshared;
    const juce::ScopedTryLock flagsHeld (sliceReverseLock != nullptr ? *sliceReverseLock : unshared);
    auto* list = sliceReverseFlags != nullptr && flagsHeld.isLocked() ? sliceReverseFlags->getValueList() : nullptr;
    // Where the source plays on from what the resampling holds, a restart there would only
    // skip or repeat the frames it read ahead.
    // Only asked at a target among those frames (seldom), so that a restart elsewhere reads
    // nothing more than it did.
    const auto runsOn = [this] (int target)
    {
        if (!runsOnFromHeldInput (target))
            return false;
        const int now = readPosition.get();
        return now == inputEnd || runsOnFromHeldInput (now);
    };
    if (list == nullptr || list->size() == 0)
    {
        const int target = targetFor (position);
        return runsOn (target) ? -1 : target;
    }

    // With the flags there, a ratio of 1 restarts nowhere (restartKeepsPosition): answered
    // before the slice is looked up, as every slice boundary and note-on asks it.
    if (getRatio() == 1.0 || !readPosition.isAttached())
        return -1;
    const auto& items = list->getItems();
    const int n = items.size();
    // A position at the very end belongs to the last slice.
    const int k = juce::jlimit (0, n - 1, (int)((position + 0.001) * n));
    // The source plays the buffer of the direction the flags give, whose positions run
    // with the timeline: the reversed buffer for a wholly reversed sample, so the position
    // stays. Only a slice whose own flag is set lies elsewhere: at the mirrored slice
    // (under the global flag too, where the slice order is mirrored and a flagged slice
    // plays the forward buffer), as the reverse slice events place it.
    if (items.getObjectPointerUnchecked (k)->getAsBool())
        position = (1.0 - (double)(k + 1) / n) + (position - (double)k / n);
    const int target = targetFor (position);
    if (target == readPosition.get() || runsOn (target))
        return -1;
    return target;
}

void SliceAwareResampler::restartAt (double position)
{
    const int target = restartTarget (position);
    if (target >= 0)
        readPosition.set (target);
}

bool SliceAwareResampler::restartMoves (double position) const
{
    const int target = restartTarget (position);
    return target >= 0 && target != readPosition.get();
}
} // namespace tvnControllableAudio
