#pragma once

#include <juce_core/juce_core.h>

namespace tvnControllableAPI
{
class ParameterValue;

/** Maps between the number a value object stores (inner domain) and the number its clients
    see (outer domain), for example a linear gain factor shown in decibels.

    Read mappings go from stored to outer, write mappings from outer to stored. Each takes the
    value object it works for, the input and an output; it returns 0 on success and writes the
    output only then.

    Lifecycle: reference counted; one modifier may be shared by many parameters.
    Threads: modifiers are immutable after construction and may be called from any thread.
*/
class ValueModifier : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ValueModifier>;

    virtual int readDouble (ParameterValue* value, const double& in, double& out) const = 0;
    virtual int writeDouble (ParameterValue* value, const double& in, double& out) const = 0;
    virtual int readString (ParameterValue* value, const juce::String& in, juce::String& out) const = 0;
    virtual int writeString (ParameterValue* value, const juce::String& in, juce::String& out) const = 0;
    virtual int readInt (ParameterValue* value, const int& in, int& out) const = 0;
    virtual int writeInt (ParameterValue* value, const int& in, int& out) const = 0;
    virtual int readBool (ParameterValue* value, const bool& in, bool& out) const = 0;
    virtual int writeBool (ParameterValue* value, const bool& in, bool& out) const = 0;

    /** Whether the mapping is meant for this value (bounds may be exempt). */
    virtual bool appliesTo (ParameterValue& value) const = 0;

    /** Whether the mapping is meant for minimum and maximum values too. */
    virtual bool appliesToBounds() const = 0;

    ~ValueModifier() override;
};
} // namespace tvnControllableAPI
