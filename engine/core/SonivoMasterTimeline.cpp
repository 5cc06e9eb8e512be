/*
 * Keeps the playing position as an atomic count of frames and presents it in bars at the attached
 * tempo. Without a tempo above 0, positions, distances and the time scale are plain frames
 * instead. Setting a position stores the frames first, then has the base class re-sort its events;
 * advanceBy just adds to the count. A tempo change therefore leaves the count alone but changes
 * the bar position read from it.
 */
#include "engine/core/SonivoMasterTimeline.h"

#include <limits>

SonivoMasterTimeline::SonivoMasterTimeline (tvnControllableAPI::Parameter* outputBpm,
                                            tvnControllableAPI::Parameter* playMode)
    : triggerPlayMode (playMode)
{
    bpm.attach (outputBpm->getValue ());
    triggerPlayMode->addListener (this, false);
}

SonivoMasterTimeline::~SonivoMasterTimeline ()
{
    triggerPlayMode->removeListener (this, false);
}

// The tempo divides here, so callers check that it is above 0 first.
int SonivoMasterTimeline::barsToSamples (double bars) const noexcept
{
    // The nearest frame; an exact half goes up.
    return (int)(beatsPerBar * bars / tempo () * 60.0 * sampleRate + 0.500000001);
}

double SonivoMasterTimeline::samplesToBars (double frames) const noexcept
{
    return frames / sampleRate / 60.0 * tempo () / beatsPerBar;
}

double SonivoMasterTimeline::getPosition () const noexcept
{
    const auto frames = (double)samplePosition.load (std::memory_order_relaxed);
    return tempo () > 0.0 ? samplesToBars (frames) : frames;
}

void SonivoMasterTimeline::setPosition (const double& time)
{
    samplePosition.store (tempo () > 0.0 ? barsToSamples (time) : (std::int64_t)time);
    countCycleAndResort ();
}

void SonivoMasterTimeline::setSamplePosition (std::int64_t frames)
{
    samplePosition.store (frames);
    countCycleAndResort ();
}

void SonivoMasterTimeline::countCycleAndResort ()
{
    // The base callback counts the cycle and re-sorts the queue (resetting its search) when it
    // sees the position move back; making the last position unreachable forces that re-sort.
    lastPosition = std::numeric_limits<double>::infinity ();
    AudioEventTimeline::parameterChanged (getPositionParameter ());
}

void SonivoMasterTimeline::parameterChanged (const Parameter::Ptr& parameter)
{
    if (parameter.get () == triggerPlayMode.get ())
    {
        // Switching the mode on restarts at frame 0; switching it off keeps the position. Neither
        // reaches the base class.
        if (parameter->getValue ()->getAsBool ())
            samplePosition.store (0);
        return;
    }
    AudioEventTimeline::parameterChanged (parameter);
}

double SonivoMasterTimeline::getTimeScale () const
{
    return tempo () > 0.0 ? samplesToBars (1.0) : 1.0;
}

int SonivoMasterTimeline::samplesUntil (const double& time) const
{
    const auto now = samplePosition.load (std::memory_order_relaxed);
    // Negative once the time has passed: a target at frame 1000 gives -24 at frame 1024.
    return tempo () > 0.0 ? (int)(barsToSamples (time) - now) : (int)(time - (double)now);
}

void SonivoMasterTimeline::advanceBy (const int& numSamples)
{
    // One atomic step, so a position stored by another thread meanwhile is not overwritten by an
    // outdated sum.
    samplePosition.fetch_add (numSamples, std::memory_order_relaxed);
    ++changeCounter;
}
