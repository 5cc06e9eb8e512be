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
    fadeStarting = fadeAcrossJump = fadeUsesJumpGains = false;
    // A jump's fade may begin with up to JumpCrossfade::maximumLag frames of the hold alone.
    crossfadeBuffer = std::make_unique<juce::AudioBuffer<float>> (
        2, crossfadeBufferSize.maximum.get() + JumpCrossfade::maximumLag);
    crossfadeBuffer->clear();
    jump = std::make_unique<JumpCrossfade> (crossfadeBufferSize.maximum.get());
    fadeDelay = 0;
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

void EventCrossfadeAudioChain::renderAside (juce::AudioSource& source, juce::AudioBuffer<float>& buffer, int frames)
{
    if (! buffer.hasBeenCleared())
        buffer.clear (0, frames);
    for (auto* member : crossfadeableMembers)
    {
        member->crossfadeRendering = true;
        member->saveState();
    }
    // The timeline does not move.
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, frames));
    for (auto* member : crossfadeableMembers)
    {
        member->crossfadeRendering = false;
        member->restoreState();
    }
}

void EventCrossfadeAudioChain::fireEvent (AbstractAudioEvent* event, juce::AudioSource& source)
{
    auto& buffer = *crossfadeBuffer;
    const int length = juce::jmin (crossfadeBufferSize.direct->load (std::memory_order_relaxed),
                                   (int) maximumCrossfadeLength);
    const bool skip = std::exchange (skipNextCrossfade, false);
    const bool mayFade = length >= 1 && ! skip && ! playsSilenceBeforeEvent();
    // Silence before the event leaves nothing to fade from: the audio after it starts as the
    // chain makes it (a loop's envelope ramps it up from its own silence), not faded in again.
    // A jump's fade is made from what the chain played, so a jump during a running fade starts
    // one of its own from there; any other event then goes without.
    // Whether the event jumps and whether it changes the audio are asked before it fires, each
    // only when its answer matters: a slice event's answers are worked out from its slice
    // lists, and most events at a slice boundary change nothing audible.
    bool jumps = false, fades = false;
    if (fadeStarting)
    {
        jumps = event->movesPlayPosition();
        fades = mayFade && crossfadeRemaining == 0 && event->changesAudio();
    }
    else if (mayFade && crossfadeRemaining == 0)
    {
        fades = event->changesAudio();
        jumps = fades && event->movesPlayPosition();
    }
    else if (mayFade)
    {
        jumps = event->movesPlayPosition();
        fades = jumps && event->changesAudio();
    }
    if (fades)
    {
        crossfadeRemaining = length;
        crossfadeLength = length;
        fadeStarting = true;
        fadeAcrossJump = jumps;
        // What the chain would play without the event; a jump's fade is made from what it
        // played, at the first frame after the event.
        if (! jumps)
        {
            renderAside (source, buffer, length);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.applyGainRamp (c, 0, length, 1.0f, 0.0f);
        }
    }
    else if (jumps && fadeStarting)
    {
        // Another event at the same time jumps: the audio before them does not run on.
        fadeAcrossJump = true;
    }

    const AbstractAudioEvent::Ptr hold (event);
    event->fire();
}

void EventCrossfadeAudioChain::prepareJumpFade (juce::AudioSource* source)
{
    int length = crossfadeLength;
    const auto holdFor = [&] (int frames)
    {
        jump->holdInto (*crossfadeBuffer, frames + juce::jmin (frames, JumpCrossfade::maximumLag));
    };
    holdFor (length);
    // Material that moves slowly (a low tone caught near its crest) fades over more frames,
    // so that the fade moves it no faster than it moves itself.
    const int needed = jump->fadeLengthFor (*crossfadeBuffer, length,
                                            juce::jmin ((int) maximumCrossfadeLength,
                                                        longestJumpFade * length));
    if (needed > length)
    {
        length = needed;
        holdFor (length);
    }
    if (source != nullptr)
        renderAside (*source, jump->getAhead(), length);
    else
        jump->getAhead().clear (0, length);
    const int lags = juce::jmin (length, JumpCrossfade::maximumLag);
    fadeDelay = jump->findLag (*crossfadeBuffer, length, lags);
    jump->makeGains (*crossfadeBuffer, length, fadeDelay);
    // The hold plays alone until the material after the jump comes in.
    crossfadeLength = length + fadeDelay;
    crossfadeRemaining = length + fadeDelay;
}

int EventCrossfadeAudioChain::finishFadeIntoSilence (const juce::AudioSourceChannelInfo& info) noexcept
{
    if (crossfadeRemaining < 1 || info.numSamples < 1)
        return 0;
    if (std::exchange (fadeStarting, false))
    {
        // The event fired at the end of the last block: its fade starts here.
        fadeUsesJumpGains = fadeAcrossJump;
        fadeDelay = 0;
        if (fadeAcrossJump)
            prepareJumpFade (nullptr);
    }
    const int k = juce::jmin (info.numSamples, crossfadeRemaining);
    const int offset = crossfadeLength - crossfadeRemaining;
    const auto& faded = *crossfadeBuffer;
    auto& out = *info.buffer;
    if (! faded.hasBeenCleared())
    {
        const int channels = faded.getNumChannels();
        for (int c = 0; c < out.getNumChannels(); ++c)
            out.addFrom (c, info.startSample, faded, juce::jmin (c, channels - 1), offset, k);
    }
    crossfadeRemaining -= k;
    return k;
}

void EventCrossfadeAudioChain::renderSegment (juce::AudioSource& source, const juce::AudioSourceChannelInfo& info, int numSamples)
{
    juce::AudioSourceChannelInfo rest (info);
    int remaining = numSamples;

    if (crossfadeRemaining >= 1 && remaining > 0)
    {
        if (std::exchange (fadeStarting, false))
        {
            // Every event at the fade's time has fired now.
            fadeUsesJumpGains = fadeAcrossJump;
            fadeDelay = 0;
            if (fadeAcrossJump)
                prepareJumpFade (&source);
        }

        // The fade runs to the end with the length it started with, so the offset stays in
        // the buffer even when "crossfadeBufferSize" shrinks meanwhile.
        const int length = crossfadeLength;
        const int k = juce::jmin (remaining, crossfadeRemaining);
        const int offset = length - crossfadeRemaining;
        // Frames of a jump's hold before the material after the jump comes in: the source
        // waits.
        const int held = juce::jlimit (0, k, fadeDelay - offset);

        auto& out = *rest.buffer;
        const auto& faded = *crossfadeBuffer;
        const int channels = juce::jmin (out.getNumChannels(), faded.getNumChannels());
        if (held > 0)
        {
            for (int c = 0; c < out.getNumChannels(); ++c)
                out.copyFrom (c, rest.startSample, faded, juce::jmin (c, channels - 1), offset, held);
        }

        const int fading = k - held;
        if (fading > 0)
        {
            juce::AudioSourceChannelInfo piece (rest);
            piece.startSample += held;
            piece.numSamples = fading;
            source.getNextAudioBlock (piece);

            const int into = offset + held; // frame of the fade buffer
            if (! out.hasBeenCleared())
            {
                if (fadeUsesJumpGains)
                {
                    for (int c = 0; c < out.getNumChannels(); ++c)
                        juce::FloatVectorOperations::multiply (out.getWritePointer (c, piece.startSample),
                                                               jump->getIncomingGains() + (into - fadeDelay),
                                                               fading);
                }
                else
                {
                    const float step = 1.0f / (float) length;
                    for (int c = 0; c < out.getNumChannels(); ++c)
                        out.applyGainRamp (c, piece.startSample, fading, (float) into * step,
                                           (float) (into + fading) * step);
                }
            }
            if (! faded.hasBeenCleared())
                for (int c = 0; c < channels; ++c)
                    out.addFrom (c, piece.startSample, faded, c, into, fading);
        }

        crossfadeRemaining -= k;
        rest.startSample += k;
        remaining -= k;
        queue->getTimeline()->advanceBy (k);
        segmentRendered (k);
    }

    if (remaining > 0)
        AudioSourceChain::renderSegment (source, rest, remaining);
    jump->remember (*info.buffer, info.startSample, numSamples);
}
} // namespace tvnControllableAudio
