/*
 * Links chain members to their inputs and lets a member search the providers before it for a
 * parameter. setInput and detachInput both update the stored links first and then report through
 * inputChanged, so an implementation that calls getInput or getChain there sees the new state.
 */
#include "audiokit/core/AudioSourceProvider.h"

namespace tvnControllableAudio
{
AudioSourceProvider::~AudioSourceProvider() = default;

void AudioSourceProvider::setInput (AudioSourceChain*, AudioSourceProvider*)
{
}

ChainableAudioSourceProvider::~ChainableAudioSourceProvider() = default;

void ChainableAudioSourceProvider::setInput (AudioSourceChain* newChain, AudioSourceProvider* inputProvider)
{
    chain = newChain;
    // Keeps the old input alive until inputChanged has returned, even when the assignment below
    // drops the last other reference to it.
    AudioSourceProvider::Ptr previous (input);
    input = inputProvider;
    inputChanged (newChain, previous.get(), inputProvider);
}

tvnControllableAPI::Parameter* ChainableAudioSourceProvider::findParameterUpstream (const juce::String& name)
{
    for (auto* provider = input.get(); provider != nullptr;)
    {
        if (provider->hasControllable())
            if (auto* controllable = provider->getControllable())
                if (auto* parameter = controllable->findParameter (name))
                    return parameter;
        auto* chainable = dynamic_cast<ChainableAudioSourceProvider*> (provider);
        if (chainable == nullptr)
            break;
        provider = chainable->getInput();
    }
    return nullptr;
}

void ChainableAudioSourceProvider::detachInput()
{
    AudioSourceProvider::Ptr previous (input);
    input = nullptr;
    chain = nullptr;
    inputChanged (nullptr, previous.get(), nullptr);
}
} // namespace tvnControllableAudio
