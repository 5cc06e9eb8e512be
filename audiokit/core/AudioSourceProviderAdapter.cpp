#include "audiokit/core/AudioSourceProviderAdapter.h"

namespace tvnControllableAudio
{
AudioSourceProviderAdapter::AudioSourceProviderAdapter (juce::AudioSource* sourceToUse, bool deleteSource)
    : tvnControllableLib::ForwardingControllable (dynamic_cast<tvnControllableAPI::Controllable*> (sourceToUse)),
      source (sourceToUse),
      positionable (dynamic_cast<juce::PositionableAudioSource*> (sourceToUse)),
      deleteWhenRemoved (deleteSource)
{
}

AudioSourceProviderAdapter::~AudioSourceProviderAdapter()
{
    // A counted source goes with its last reference: deleting it here as well would free it
    // twice (or free it under another holder).
    const bool counted = target != nullptr;
    target = nullptr;
    if (deleteWhenRemoved && ! counted)
        delete source;
}
} // namespace tvnControllableAudio
