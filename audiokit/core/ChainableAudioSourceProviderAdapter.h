#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "controllable/lib/ForwardingControllable.h"

#include <memory>

namespace tvnControllableAudio
{
class ChainableAudioSourceProviderAdapter;

/** The source a ChainableAudioSourceProviderAdapter hands to its chain: it pulls the
    adapter's input into the buffer, then lets the wrapped source process the buffer in place.

    Lifecycle: owned by its adapter; does not own the wrapped source.
*/
class FilteringAudioSourceWrapper : public juce::AudioSource
{
public:
    FilteringAudioSourceWrapper (juce::AudioSource& wrapped, ChainableAudioSourceProviderAdapter& adapter);

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    juce::AudioSource& wrapped;
    ChainableAudioSourceProviderAdapter& adapter;
};

/** Makes a plain juce::AudioSource that processes a buffer in place (a filter, a gain) a
    member of a chain. Controllable and ownership rules as AudioSourceProviderAdapter.

    Threads: as the chain.
*/
class ChainableAudioSourceProviderAdapter : public ChainableAudioSourceProvider,
                                            public tvnControllableLib::ForwardingControllable
{
public:
    ChainableAudioSourceProviderAdapter (juce::AudioSource* source, bool deleteWhenRemoved);
    ~ChainableAudioSourceProviderAdapter() override;

    juce::AudioSource* getAudioSource() override { return wrapper.get(); }
    bool hasControllable() override { return target != nullptr; }
    tvnControllableAPI::Controllable* getControllable() override { return this; }
    void inputChanged (AudioSourceChain*, AudioSourceProvider*, AudioSourceProvider*) override {}

    juce::AudioSource* getWrappedSource() const noexcept { return source; }

private:
    juce::AudioSource* source;
    std::unique_ptr<FilteringAudioSourceWrapper> wrapper;
    bool deleteWhenRemoved;

    JUCE_DECLARE_NON_COPYABLE (ChainableAudioSourceProviderAdapter)
};
} // namespace tvnControllableAudio
