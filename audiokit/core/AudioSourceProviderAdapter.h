#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "controllable/lib/ForwardingControllable.h"

namespace tvnControllableAudio
{
/** Makes a plain juce::AudioSource the root of a chain. When the source is a controllable,
    the adapter's own controllable shows its parameters; when it is positionable, so is the
    adapter.

    Ownership: a source that is a controllable is reference counted and is held by the
    adapter's reference (hold it by a reference too to keep it beyond the adapter); any other
    source is deleted by the adapter only when deleteWhenRemoved is set.
    Threads: as the chain.
*/
class AudioSourceProviderAdapter : public AudioSourceProvider, public tvnControllableLib::ForwardingControllable
{
public:
    AudioSourceProviderAdapter (juce::AudioSource* source, bool deleteWhenRemoved);
    ~AudioSourceProviderAdapter() override;

    juce::AudioSource* getAudioSource() override { return source; }
    bool hasControllable() override { return target != nullptr; }
    tvnControllableAPI::Controllable* getControllable() override { return this; }
    bool isPositionable() override { return positionable != nullptr; }
    juce::PositionableAudioSource* getPositionableSource() override { return positionable; }

private:
    juce::AudioSource* source;
    juce::PositionableAudioSource* positionable;
    bool deleteWhenRemoved;

    JUCE_DECLARE_NON_COPYABLE (AudioSourceProviderAdapter)
};
} // namespace tvnControllableAudio
