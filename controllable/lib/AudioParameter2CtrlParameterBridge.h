#pragma once

#include "controllable/lib/BasicAutomationHandle2.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
class AudioParameter2CtrlParameterBridge : public P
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

protected:
    void valueChanged (T newValue) override
    {
        if constexpr (std::is_same_v<T, float>)
            handle->setFromHost (newValue);
        else if constexpr (std::is_same_v<T, bool>)
            handle->setFromHost (newValue ? 1.0f : 0.0f);
        else
            handle->setFromHost (this->convertTo0to1 ((float) newValue)); // its place in 0..1, not the int
    }

private:
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicAutomationHandle2> handle;
};
