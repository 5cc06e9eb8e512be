#pragma once

#include "controllable/lib/BasicAutomationHandle2.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A host parameter that can take its framework parameter's current value as its own. */
class HostParameterSync
{
public:
    virtual ~HostParameterSync() = default;

    /** Sets the host parameter's value from the handle's normalised value without handing it
        back to the handle (after the framework parameters were set directly, as a state
        restore does). Not on the audio thread. */
    virtual void syncFromParameter() = 0;
};

/** A JUCE host parameter (P = AudioParameterFloat, AudioParameterInt or AudioParameterBool)
    that hands every change of its value to a framework parameter's automation handle.

    The handle expects a value in 0..1. Float and bool host parameters already hold such a
    value; an int host parameter reports a value in its own integer range, so the bridge
    passes the host parameter's normalised value (its range maps 0..1 onto the positions of
    the framework parameter, see Parameter::createAutomationHandle).

    Lifecycle: owned by the processor's parameter tree; holds the handle alive.
    Threads: valueChanged runs on whatever thread changes the host parameter.
*/
template <class P, typename T>
class AudioParameter2CtrlParameterBridge : public P, public HostParameterSync
{
public:
    template <typename... Args>
    explicit AudioParameter2CtrlParameterBridge (tvnControllableLib::BasicAutomationHandle2* handleToUse, Args&&... args)
        : P (std::forward<Args> (args)...), handle (handleToUse)
    {
    }

    ~AudioParameter2CtrlParameterBridge() override
    {
        handle = nullptr;
    }

    tvnControllableLib::BasicAutomationHandle2* getHandle() const noexcept { return handle.get(); }

    void syncFromParameter() override
    {
        const float normalised = handle->getNormalisedValue();
        syncing = true;
        static_cast<juce::AudioProcessorParameter*> (this)->setValue (normalised);
        syncing = false;
    }

protected:
    void valueChanged (T newValue) override
    {
        if (syncing)
            return;
        if constexpr (std::is_same_v<T, float>)
            handle->setFromHost (newValue);
        else if constexpr (std::is_same_v<T, bool>)
            handle->setFromHost (newValue ? 1.0f : 0.0f);
        else
            handle->setFromHost (this->convertTo0to1 ((float) newValue)); // its place in 0..1, not the int
    }

private:
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicAutomationHandle2> handle;
    bool syncing = false;
};
