/*
 * Renders a chain of audio sources block by block, cutting each block where queued events fall
 * due. The root and the members are linked as they are added, each member taking the provider
 * before it as input, so pulling the last member pulls the whole line. getNextAudioBlock asks the
 * queue for the next due event, renders up to it, advances the timeline and fires it, until the
 * block is full. Set the root before appending members, since the first member is linked to
 * whatever root exists at that moment.
 */
#include "audiokit/core/AudioSourceChain.h"

#include "audiokit/core/AudioSourceProviderAdapter.h"
#include "audiokit/core/ChainableAudioSourceProviderAdapter.h"

namespace tvnControllableAudio
{
AudioSourceChain::AudioSourceChain (tvnControllableLib::ForwardingStrategy* strategy)
    : queue (new AudioEventQueue()),
      controllable (new tvnControllableLib::DispatchingControllable (strategy, this, false))
{
}

AudioSourceChain::~AudioSourceChain()
{
    // Members hold counted references to their inputs and a plain pointer to this chain. Detaching
    // them first means inputChanged runs while the root and the neighbouring members still exist,
    // and a member that outlives the chain keeps no pointer to it.
    for (auto* member : members)
        member->detachInput();
    root = nullptr;
    members.clear();
    controllables.clear();
    proxy = nullptr;
    controllable = nullptr;
    queue = nullptr;
}

void AudioSourceChain::prepareToPlay (int samplesPerBlockExpected, double rate)
{
    if (root != nullptr)
        if (auto* source = root->getAudioSource())
            source->prepareToPlay (samplesPerBlockExpected, rate);
    for (auto* member : members)
        if (auto* source = member->getAudioSource())
            source->prepareToPlay (samplesPerBlockExpected, rate);
    sampleRate = rate;
}

void AudioSourceChain::releaseResources()
{
    if (root != nullptr)
        if (auto* source = root->getAudioSource())
            source->releaseResources();
    for (auto* member : members)
        if (auto* source = member->getAudioSource())
            source->releaseResources();
}

juce::AudioSource* AudioSourceChain::getSourceToPull()
{
    if (root == nullptr)
        return nullptr;
    auto* source = root->getAudioSource();
    // A root without a source silences the chain even when it has members, because null is
    // returned before they are considered.
    if (source == nullptr || members.isEmpty())
        return source;
    // Only the last member is pulled: every member pulls its own input.
    return members.getLast()->getAudioSource();
}

void AudioSourceChain::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto* source = getSourceToPull();
    if (source == nullptr)
        return;
    int remaining = info.numSamples;
    if (remaining <= 0)
        return;

    // With 512 samples and an event 100 ahead, the first pass renders 100 samples, moves the start
    // by 100, leaves 412 and fires the event; the next pass searches again from the new position.
    // The search is repeated after each event because firing may change the queue or the timeline.
    juce::AudioSourceChannelInfo piece (info);
    for (;;)
    {
        int distance = 0;
        // Events at or beyond the end of the block wait for a later block.
        const auto event = queue->findNextDueEvent (distance, remaining);
        if (event == nullptr || remaining <= distance)
        {
            // An event exactly at the end of the block fires at the start of the next one.
            renderSegment (*source, piece, remaining);
            return;
        }
        // An event at distance 0 or less fires without rendering, so several events due at one
        // position fire one after another between the same two samples.
        if (distance > 0)
        {
            renderSegment (*source, piece, distance);
            piece.startSample += distance;
            piece.numSamples -= distance;
            remaining -= distance;
        }
        fireEvent (event.get(), *source);
    }
}

void AudioSourceChain::renderSegment (juce::AudioSource& source, const juce::AudioSourceChannelInfo& info, int numSamples)
{
    juce::AudioSourceChannelInfo segment (info);
    // The piece passed in spans the whole rest of the block, so its length is cut here on a copy
    // and the caller's piece stays as it was.
    segment.numSamples = numSamples;
    source.getNextAudioBlock (segment);
    // Advanced only after rendering: the source sees the timeline at the start of its segment,
    // while segmentRendered already sees the end.
    queue->getTimeline()->advanceBy (numSamples);
    segmentRendered (numSamples);
}

void AudioSourceChain::fireEvent (AbstractAudioEvent* event, juce::AudioSource&)
{
    event->fire();
}

void AudioSourceChain::setRootProvider (AudioSourceProvider* provider)
{
    jassert (provider != nullptr); // a chain needs a root
    if (provider == nullptr)
        return;
    root = provider;
    provider->setInput (this, nullptr);
    if (provider->hasControllable())
        controllables.add (provider->getControllable());
}

void AudioSourceChain::setRootAudioSource (juce::AudioSource* source, bool deleteWhenRemoved)
{
    setRootProvider (new AudioSourceProviderAdapter (source, deleteWhenRemoved));
}

void AudioSourceChain::appendProvider (ChainableAudioSourceProvider* provider)
{
    jassert (provider != nullptr);
    if (provider == nullptr)
        return;
    // The input is fixed here and not looked up again, so replacing the root later leaves the
    // first member on the old one.
    AudioSourceProvider* input = members.isEmpty() ? root.get() : members.getLast().get();
    provider->setInput (this, input);
    members.add (provider);
    if (provider->hasControllable())
        controllables.add (provider->getControllable());
}

void AudioSourceChain::addFilterAudioSource (juce::AudioSource* source, bool deleteWhenRemoved)
{
    appendProvider (new ChainableAudioSourceProviderAdapter (source, deleteWhenRemoved));
}

void AudioSourceChain::addEvent (AbstractAudioEvent* event)
{
    queue->addEvent (event);
    controllables.add (event);
    eventAdded (event);
}

void AudioSourceChain::setTimeline (tvnControllableLib::ForwardingStrategy* strategy, AudioEventTimeline* timeline)
{
    // The former queue's events remain in the controllables list, so their parameters can still be
    // exposed although the new queue doesn't hold them.
    queue = new AudioEventQueue (timeline);
    controllable = new tvnControllableLib::DispatchingControllable (strategy, this, false);
}

juce::AudioSource* AudioSourceChain::getAudioSource()
{
    // Once a proxy exists, whoever pulls this chain as a provider goes through it; the proxy
    // applies a requested read position and then calls the chain's own getNextAudioBlock.
    if (proxy != nullptr)
        return proxy.get();
    return this;
}

AudioSourceChain::Controllable* AudioSourceChain::getControllable()
{
    return controllable.get();
}

bool AudioSourceChain::isPositionable()
{
    // Tells whether the root can be positioned; getPositionableSource still gives null until
    // createPositionableProxy has run.
    return root != nullptr && root->isPositionable();
}

juce::PositionableAudioSource* AudioSourceChain::getPositionableSource()
{
    return proxy.get();
}

AudioSourceChain::PositionableProxy* AudioSourceChain::createPositionableProxy()
{
    juce::PositionableAudioSource* source = nullptr;
    // Searched from the end, so the positionable member nearest the output wins over earlier ones
    // and over the root.
    for (int i = members.size(); --i >= 0;)
    {
        if (members.getUnchecked (i)->isPositionable())
        {
            source = members.getUnchecked (i)->getPositionableSource();
            break;
        }
    }
    if (source == nullptr && root != nullptr)
        source = root->getPositionableSource();
    jassert (source != nullptr);

    PositionableProxy::Ptr created (new PositionableProxy (*this, source));
    if (root != nullptr && root->hasControllable())
    {
        if (auto* rootControllable = root->getControllable())
        {
            if (auto* length = rootControllable->findParameter ("totalLength"))
            {
                // The proxy keeps a counted reference to the parameter it listens to, so its
                // destructor can still unregister after the root has gone.
                created->rootTotalLength = length;
                length->addListener (created.get(), true);
            }
        }
    }
    proxy = created;
    controllables.add (created.get());
    return created.get();
}
} // namespace tvnControllableAudio
