/*
 * Mirrors the position and length of one positionable source in two int parameters while the chain
 * does the rendering. Positions travel both ways: a value written to "nextReadPosition" is pushed
 * to the source before a block, and the source's position is stored back after it. Lengths travel
 * one way, from the source into "totalLength", on prepareToPlay and when the root's length
 * parameter changes. Without a source the proxy still renders the chain but reports zero position
 * and length.
 */
#include "audiokit/core/AudioSourceChain.h"

namespace tvnControllableAudio
{
AudioSourceChain::PositionableProxy::PositionableProxy (AudioSourceChain& owner, juce::PositionableAudioSource* sourceToUse)
    : source (sourceToUse), chain (owner), nextReadPosition ("nextReadPosition"), totalLength ("totalLength")
{
    nextReadPosition.defaultValue.set (0);
    nextReadPosition.minimum.set (0);
    // The upper limit is bound to the value of "totalLength" rather than copied, so it follows
    // later length changes.
    nextReadPosition.maximum.assign (totalLength.value);
    totalLength.defaultValue.set (source != nullptr ? (int) source->getTotalLength() : 0);
    addParameter (nextReadPosition.def, true);
    addParameter (totalLength.def, true);
}

AudioSourceChain::PositionableProxy::~PositionableProxy()
{
    if (rootTotalLength != nullptr)
        rootTotalLength->removeListener (this, true);
    // As in MemoryAudioSource: the follower of "totalLength" goes before it.
    parameters.removeObject (nextReadPosition.def);
}

void AudioSourceChain::PositionableProxy::storePosition (juce::int64 position)
{
    // Written to the storage directly (no clamping), then announced once.
    nextReadPosition.direct->store ((int) position);
    nextReadPosition.def->notifyListeners (false);
}

void AudioSourceChain::PositionableProxy::storeTotalLength (juce::int64 length)
{
    totalLength.direct->store ((int) length);
    totalLength.def->notifyListeners (false);
}

void AudioSourceChain::PositionableProxy::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    chain.prepareToPlay (samplesPerBlockExpected, sampleRate);
    if (source == nullptr)
        return;
    // Read after the chain is prepared, and length before position, so that listeners told of the
    // position find the matching maximum already stored.
    storeTotalLength (source->getTotalLength());
    storePosition (source->getNextReadPosition());
}

void AudioSourceChain::PositionableProxy::releaseResources()
{
    chain.releaseResources();
}

void AudioSourceChain::PositionableProxy::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (source == nullptr)
    {
        chain.getNextAudioBlock (info);
        return;
    }
    // The previous block left both values equal, so a difference means one was moved since. If a
    // block ended at 1512 and the parameter was then set to 0, the source is sent to 0 before
    // rendering. The parameter also wins when the source was moved directly.
    const juce::int64 wanted = nextReadPosition.direct->load();
    if (wanted != source->getNextReadPosition())
        source->setNextReadPosition (wanted);
    chain.getNextAudioBlock (info);
    storePosition (source->getNextReadPosition());
}

void AudioSourceChain::PositionableProxy::setNextReadPosition (juce::int64 position)
{
    if (source == nullptr)
        return;
    source->setNextReadPosition (position);
    // Read back from the source instead of storing the argument, so the parameter shows the
    // position the source actually took.
    storePosition (source->getNextReadPosition());
}

juce::int64 AudioSourceChain::PositionableProxy::getNextReadPosition() const
{
    return source != nullptr ? source->getNextReadPosition() : 0;
}

juce::int64 AudioSourceChain::PositionableProxy::getTotalLength() const
{
    return source != nullptr ? source->getTotalLength() : 0;
}

bool AudioSourceChain::PositionableProxy::isLooping() const
{
    return source != nullptr && source->isLooping();
}

void AudioSourceChain::PositionableProxy::setLooping (bool shouldLoop)
{
    if (source != nullptr)
        source->setLooping (shouldLoop);
}

void AudioSourceChain::PositionableProxy::parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
    if (source != nullptr)
        storeTotalLength (source->getTotalLength());
}
} // namespace tvnControllableAudio
