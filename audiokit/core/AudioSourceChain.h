#pragma once

#include "audiokit/core/AudioEventQueue.h"
#include "audiokit/core/AudioSourceProvider.h"
#include "controllable/api/TargetProvider.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/DispatchingControllable.h"

namespace tvnControllableAudio
{
/** An audio source built from a root provider and chainable members, with an event queue on
    a timeline. Every block is rendered in pieces split at the sample positions of due events,
    each event fired between two pieces (see getNextAudioBlock).

    The chain is also a provider (it can be the root of another chain) and a target provider:
    its DispatchingControllable exposes the parameters of the root, the members, the
    positionable proxy and the events, so that a parameter name reaches the object that
    defines it. The forwarded set is built at the first lookup and never again, so members and
    events are added before the chain's parameters are first looked up.

    Lifecycle: reference counted. Built by its owner: construct, set the root, append members,
    add events, optionally create the proxy; then prepareToPlay, blocks, releaseResources.
    Destruction detaches every member.
    Threads: blocks are rendered on the audio thread; the queue's lock is the only lock of
    the render path and is released before a piece is rendered or an event fired. The
    structure (root, members, controllable list) is not locked and is not changed while the
    chain renders. Events may be added and re-timed from any thread.
*/
class AudioSourceChain : public juce::AudioSource,
                         public AudioSourceProvider,
                         public tvnControllableAPI::TargetProvider
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioSourceChain>;
    using Controllable = tvnControllableAPI::Controllable;

    class PositionableProxy;

    explicit AudioSourceChain (tvnControllableLib::ForwardingStrategy* strategy);
    ~AudioSourceChain() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    virtual PositionableProxy* createPositionableProxy();
    virtual void setRootAudioSource (juce::AudioSource* source, bool deleteWhenRemoved);
    virtual void setRootProvider (AudioSourceProvider* provider);
    virtual void addFilterAudioSource (juce::AudioSource* source, bool deleteWhenRemoved);
    virtual void appendProvider (ChainableAudioSourceProvider* provider);

    juce::AudioSource* getAudioSource() override;
    bool hasControllable() override { return controllable != nullptr; }
    Controllable* getControllable() override;
    bool isPositionable() override;
    juce::PositionableAudioSource* getPositionableSource() override;
    void setInput (AudioSourceChain*, AudioSourceProvider*) override {}

    juce::ReferenceCountedArray<Controllable> getTargets() override { return controllables; }

    /** Renders numSamples from info's start, advances the timeline, tells segmentRendered. */
    virtual void renderSegment (juce::AudioSource& source, const juce::AudioSourceChannelInfo& info, int numSamples);
    virtual void fireEvent (AbstractAudioEvent* event, juce::AudioSource& source);

    /** Replaces the queue by one on timeline and the controllable by one over strategy; events
        queued before are not carried over. */
    virtual void setTimeline (tvnControllableLib::ForwardingStrategy* strategy, AudioEventTimeline* timeline);

    /** Queues the event and exposes its parameters. */
    void addEvent (AbstractAudioEvent* event);

    AudioEventQueue* getEventQueue() const noexcept { return queue.get(); }
    AudioEventTimeline* getTimeline() const noexcept { return queue->getTimeline(); }
    double getSampleRate() const noexcept { return sampleRate; }
    AudioSourceProvider* getRootProvider() const noexcept { return root.get(); }
    const juce::ReferenceCountedArray<ChainableAudioSourceProvider>& getMembers() const noexcept { return members; }

protected:
    virtual void eventAdded (AbstractAudioEvent*) {}
    virtual void segmentRendered (int /*numSamples*/) {}

    AudioSourceProvider::Ptr root;
    juce::ReferenceCountedArray<ChainableAudioSourceProvider> members;
    AudioEventQueue::Ptr queue;
    juce::ReferenceCountedObjectPtr<tvnControllableLib::DispatchingControllable> controllable;
    juce::ReferenceCountedArray<Controllable> controllables;
    double sampleRate = 0.0;
    juce::ReferenceCountedObjectPtr<PositionableProxy> proxy;

private:
    juce::AudioSource* getSourceToPull();

    JUCE_DECLARE_NON_COPYABLE (AudioSourceChain)
};

/** Presents a chain as a positionable source: its "nextReadPosition" and "totalLength"
    follow the chain's positionable source (the last positionable member, else the root), and
    a "nextReadPosition" set between blocks repositions that source at the next block.

    Lifecycle: created and held by its chain (createPositionableProxy); the chain is a back
    pointer. Listens directly to the root's "totalLength" when the root has one.
    Threads: rendered on the audio thread with its chain; "nextReadPosition" may be set from
    any thread (it is read once per block).
*/
class AudioSourceChain::PositionableProxy : public juce::PositionableAudioSource,
                                            public tvnControllableLib::BasicControllable,
                                            public tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PositionableProxy>;

    PositionableProxy (AudioSourceChain& chain, juce::PositionableAudioSource* source);
    ~PositionableProxy() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 position) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping (bool shouldLoop) override;

    /** The root's "totalLength" changed. */
    void parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;

    juce::PositionableAudioSource* getSource() const noexcept { return source; }

private:
    friend class AudioSourceChain;
    void storePosition (juce::int64 position);
    void storeTotalLength (juce::int64 length);

    juce::PositionableAudioSource* source;
    AudioSourceChain& chain;
    tvnControllableHandle::IntParamDefHandle nextReadPosition;
    tvnControllableHandle::IntParamDefHandle totalLength;
    tvnControllableAPI::Parameter::Ptr rootTotalLength;

    JUCE_DECLARE_NON_COPYABLE (PositionableProxy)
};
} // namespace tvnControllableAudio
