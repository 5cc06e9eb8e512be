#include "audiokit/stretch/EventCrossfadeAudioChain.h"

#include "audiokit/core/AudioEvent.h"
#include "audiokit/stretch/CrossfadableSourceAdapters.h"

#include <utility>

namespace tvnControllableAudio
{
EventCrossfadeAudioChain::EventCrossfadeAudioChain (tvnControllableLib::ForwardingStrategy* strategy)
    : AudioSourceChain (strategy),
      crossfadeBufferSize ("crossfadeBufferSize")
{
    initialise();
}

EventCrossfadeAudioChain::~EventCrossfadeAudioChain()
{
    crossfadeBufferSize.def->removeListener (this, true);
}

void EventCrossfadeAudioChain::initialise()
{
    crossfadeBufferSize.value.set (initialCrossfadeLength);
    crossfadeBufferSize.minimum.set (0);
    crossfadeBufferSize.maximum.set (maximumCrossfadeLength);
    controllable->addParameter (crossfadeBufferSize.def, true);
    crossfadeRemaining = 0;
    crossfadeLength = 0;
    crossfadeBuffer = std::make_unique<juce::AudioBuffer<float>> (2, crossfadeBufferSize.maximum.get());
    crossfadeBuffer->clear();
    crossfadeBufferSize.def->removeListener (this, true);
    crossfadeBufferSize.def->addListener (this, true);
    crossfadeBufferSize.def->notifyListeners (false);
}

void EventCrossfadeAudioChain::parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
}

void EventCrossfadeAudioChain::setRootAudioSource (juce::AudioSource* source, bool deleteWhenRemoved)
{
    setRootProvider (new CrossfadableRootSourceAdapter (source, deleteWhenRemoved));
}

void EventCrossfadeAudioChain::setRootProvider (AudioSourceProvider* provider)
{
    auto* facet = dynamic_cast<CrossfadeableSource*> (provider);
    jassert (facet != nullptr); // every member of a cross-fade chain takes part
    if (facet != nullptr)
        crossfadeableMembers.insert (0, facet);
    AudioSourceChain::setRootProvider (provider);
}

void EventCrossfadeAudioChain::addFilterAudioSource (juce::AudioSource* source, bool deleteWhenRemoved)
{
    appendProvider (new CrossfadableFilterSourceAdapter (source, deleteWhenRemoved));
}

void EventCrossfadeAudioChain::appendProvider (ChainableAudioSourceProvider* provider)
{
    auto* facet = dynamic_cast<CrossfadeableSource*> (provider);
    jassert (facet != nullptr);
    if (facet != nullptr)
        crossfadeableMembers.add (facet);
    AudioSourceChain::appendProvider (provider);
}

void EventCrossfadeAudioChain::setTimeline (tvnControllableLib::ForwardingStrategy* strategy, AudioEventTimeline* timeline)
{
    AudioSourceChain::setTimeline (strategy, timeline);
    initialise();
}

void EventCrossfadeAudioChain::fireEvent (AbstractAudioEvent* event, juce::AudioSource& source)
{
    auto& buffer = *crossfadeBuffer;
    const int length = juce::jmin (crossfadeBufferSize.direct->load (std::memory_order_relaxed), buffer.getNumSamples());
    const bool skip = std::exchange (skipNextCrossfade, false);
    // Silence before the event leaves nothing to fade from: the audio after it starts as the
    // chain makes it (a loop's envelope ramps it up from its own silence), not faded in again.
    if (length >= 1 && crossfadeRemaining == 0 && ! skip && ! playsSilenceBeforeEvent()
        && event->changesAudio())
    {
        if (! buffer.hasBeenCleared())
            buffer.clear (0, length);

        for (auto* member : crossfadeableMembers)
        {
            member->crossfadeRendering = true;
            member->saveState();
        }
        // What the chain would play without the event; the timeline does not move.
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, length));
        for (auto* member : crossfadeableMembers)
        {
            member->crossfadeRendering = false;
            member->restoreState();
        }

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGainRamp (c, 0, length, 1.0f, 0.0f);
        crossfadeRemaining = length;
        crossfadeLength = length;
    }

    const AbstractAudioEvent::Ptr hold (event);
    event->fire();
}

void EventCrossfadeAudioChain::renderSegment (juce::AudioSource& source, const juce::AudioSourceChannelInfo& info, int numSamples)
{
    juce::AudioSourceChannelInfo rest (info);
    int remaining = numSamples;

    if (crossfadeRemaining >= 1 && remaining > 0)
    {
        // The fade runs to the end with the length it started with, so the offset stays in
        // the buffer even when "crossfadeBufferSize" shrinks meanwhile.
        const int length = crossfadeLength;
        const int k = juce::jmin (remaining, crossfadeRemaining);
        const int offset = length - crossfadeRemaining;

        juce::AudioSourceChannelInfo piece (rest);
        piece.numSamples = k;
        source.getNextAudioBlock (piece);

        auto& out = *rest.buffer;
        const auto& faded = *crossfadeBuffer;
        const float step = 1.0f / (float) length;
        const int channels = juce::jmin (out.getNumChannels(), faded.getNumChannels());
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.applyGainRamp (c, rest.startSample, k, (float) offset * step, (float) (offset + k) * step);
        if (! faded.hasBeenCleared())
            for (int c = 0; c < channels; ++c)
                out.addFrom (c, rest.startSample, faded, c, offset, k);

        crossfadeRemaining -= k;
        rest.startSample += k;
        remaining -= k;
        queue->getTimeline()->advanceBy (k);
        segmentRendered (k);
    }

    if (remaining > 0)
        AudioSourceChain::renderSegment (source, rest, remaining);
}
} // namespace tvnControllableAudio
