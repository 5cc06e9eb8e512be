/*
 * Turns a source that works in place into a chain stage. For each block the wrapper renders the
 * adapter's current input into the buffer and then lets the wrapped source process that same
 * region. Prepare and release calls go to the wrapped source alone.
 */
#include "audiokit/core/ChainableAudioSourceProviderAdapter.h"

namespace tvnControllableAudio
{
FilteringAudioSourceWrapper::FilteringAudioSourceWrapper (juce::AudioSource& wrappedSource,
                                                          ChainableAudioSourceProviderAdapter& owner)
    : wrapped (wrappedSource), adapter (owner)
{
}

void FilteringAudioSourceWrapper::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    wrapped.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void FilteringAudioSourceWrapper::releaseResources()
{
    wrapped.releaseResources();
}

void FilteringAudioSourceWrapper::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // With no input, or an input that has no source, the wrapped source processes whatever the
    // caller left in the buffer.
    if (auto* input = adapter.getInput())
        if (auto* inputSource = input->getAudioSource())
            inputSource->getNextAudioBlock (info);
    wrapped.getNextAudioBlock (info);
}

ChainableAudioSourceProviderAdapter::ChainableAudioSourceProviderAdapter (juce::AudioSource* sourceToUse,
                                                                          bool deleteSource)
    : tvnControllableLib::ForwardingControllable (dynamic_cast<tvnControllableAPI::Controllable*> (sourceToUse)),
      source (sourceToUse),
      wrapper (std::make_unique<FilteringAudioSourceWrapper> (*sourceToUse, *this)),
      deleteWhenRemoved (deleteSource)
{
}

ChainableAudioSourceProviderAdapter::~ChainableAudioSourceProviderAdapter()
{
    wrapper.reset();
    // As the root adapter: a counted source goes with its last reference.
    const bool counted = target != nullptr;
    // Clearing the target can release the source, so counted is worked out beforehand; testing
    // afterwards would delete a counted source a second time.
    target = nullptr;
    if (deleteWhenRemoved && ! counted)
        delete source;
    input = nullptr;
}
} // namespace tvnControllableAudio
