#pragma once

#include "controllable/api/Controllable.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tvnControllableAudio
{
class AudioSourceChain;

/** Something that supplies an audio source to a chain: its root, or (as a
    ChainableAudioSourceProvider) one of the members that process their input's output.

    Lifecycle: reference counted through its virtual base, so an object that is also a
    controllable or a target provider carries one count whichever base holds it.
    Threads: built on the thread that builds the chain, before the chain renders.
*/
class AudioSourceProvider : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioSourceProvider>;

    ~AudioSourceProvider() override;

    virtual juce::AudioSource* getAudioSource() = 0;
    virtual bool hasControllable() = 0;
    virtual tvnControllableAPI::Controllable* getControllable() { return nullptr; }
    virtual bool isPositionable() { return false; }
    virtual juce::PositionableAudioSource* getPositionableSource() { return nullptr; }

    /** Called by the chain that takes this provider, with the provider before it (null for
        the root). */
    virtual void setInput (AudioSourceChain* chain, AudioSourceProvider* inputProvider);
};

/** A chain member that processes the output of its input provider.

    Lifecycle: attached by the chain's appendProvider (setInput), detached by the chain's
    destructor (detachInput). Holds its input; the chain is a back pointer.
*/
class ChainableAudioSourceProvider : public AudioSourceProvider
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ChainableAudioSourceProvider>;

    ~ChainableAudioSourceProvider() override;

    /** Stores the chain and the new input, then tells inputChanged. */
    void setInput (AudioSourceChain* chain, AudioSourceProvider* inputProvider) override;

    virtual AudioSourceProvider* getInput() const { return input.get(); }

    /** The nearest parameter of that exact name upstream of this member (not its own), or
        null. A provider that is not chainable ends the walk after it is asked. */
    virtual tvnControllableAPI::Parameter* findParameterUpstream (const juce::String& name);

    /** Clears input and chain; the previous input is released after inputChanged returns. */
    virtual void detachInput();

    /** How a concrete member learns its input (null when detached). */
    virtual void inputChanged (AudioSourceChain* chain, AudioSourceProvider* previousInput,
                               AudioSourceProvider* newInput) = 0;

    AudioSourceChain* getChain() const noexcept { return chain; }

protected:
    AudioSourceProvider::Ptr input;
    AudioSourceChain* chain = nullptr;
};
} // namespace tvnControllableAudio
