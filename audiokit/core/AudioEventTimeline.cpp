/*
 * Holds a chain's position in a float parameter and listens to that parameter itself. Whether
 * setPosition, advanceBy or a write to the parameter moves the position, the change arrives in
 * parameterChanged, which counts it and tells the attached queue when time ran backwards.
 */
#include "audiokit/core/AudioEventTimeline.h"

#include "audiokit/core/AudioEventQueue.h"

namespace tvnControllableAudio
{
AudioEventTimeline::AudioEventTimeline() : position ("currentTime")
{
    addParameter (position.def, true);
    positionShortcut.attach (position.def->getValue());
    position.def->addListener (this, true);
    // Seeded from the parameter, so the first notification is compared with the real starting
    // position.
    lastPosition = positionShortcut.get();
}

AudioEventTimeline::~AudioEventTimeline()
{
    position.def->removeListener (this, true);
}

double AudioEventTimeline::getPosition() const noexcept
{
    return positionShortcut.get();
}

void AudioEventTimeline::setPosition (const double& newPosition)
{
    // The shortcut notifies the parameter (and so parameterChanged) only on a real change.
    positionShortcut.set (newPosition);
}

AudioEventTimeline::Parameter::Ptr AudioEventTimeline::getPositionParameter() const
{
    return Parameter::Ptr (position.def);
}

void AudioEventTimeline::parameterChanged (const Parameter::Ptr&)
{
    ++changeCounter;
    double now = getPosition();
    if (lastPosition > now && queue != nullptr)
    {
        queue->positionMovedBack();
        now = getPosition();
    }
    lastPosition = now;
}

const std::uint64_t* AudioEventTimeline::getCycleCounter() const noexcept
{
    return &changeCounter;
}

bool AudioEventTimeline::getScaledMeasure (ScaledMeasure&) const noexcept
{
    // SampleEventTimeline keeps this answer: its truncation differs from the rounding of
    // ScaledMeasure, so Distances must ask it event by event.
    return false;
}

int SampleEventTimeline::samplesUntil (const double& time) const
{
    return static_cast<int> (time - getPosition());
}

void SampleEventTimeline::advanceBy (const int& numSamples)
{
    setPosition (getPosition() + numSamples);
}
} // namespace tvnControllableAudio
