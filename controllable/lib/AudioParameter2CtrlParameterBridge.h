#pragma once

#include "controllable/lib/BasicAutomationHandle2.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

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

    A value the handle refuses (NaN, an infinity) leaves the framework parameter as it was,
    and the host parameter takes that kept value back at once, on the same thread and without
    telling the host again: getValue never answers with what was refused.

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
        setSilently (handle->getNormalisedValue());
    }

protected:
    void valueChanged (T newValue) override
    {
        if (syncing)
            return;
        // The host may hand over NaN or an infinity; the framework parameter stores it as
        // it is (an int or bool one as some number derived from it), so the host value is
        // judged by the stored normalised value rather than by newValue.
        const float stored = static_cast<juce::AudioProcessorParameter*> (this)->getValue();
        float hostValue = std::numeric_limits<float>::quiet_NaN();
        if (std::isfinite (stored))
        {
            if constexpr (std::is_same_v<T, float>)
                hostValue = newValue;
            else if constexpr (std::is_same_v<T, bool>)
                hostValue = newValue ? 1.0f : 0.0f;
            else
                hostValue = this->convertTo0to1 ((float) newValue); // its place in 0..1, not the int
        }
        // A refused value leaves the parameter as it was: the host parameter takes that value
        // back, so that it never holds what the parameter refused (the host reads getValue).
        if (! handle->applyHostValue (hostValue))
            takeKeptValue();
    }

private:
    void takeKeptValue() { setSilently (handle->getNormalisedKeptValue()); }

    // Sets the stored value without handing it back to the handle; the caller (the host's
    // own change, or a state restore) tells the host itself where it needs to.
    void setSilently (float normalised)
    {
        syncing = true;
        static_cast<juce::AudioProcessorParameter*> (this)->setValue (normalised);
        syncing = false;
    }

    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicAutomationHandle2> handle;
    bool syncing = false;
};
