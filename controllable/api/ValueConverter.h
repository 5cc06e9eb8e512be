#pragma once

#include <juce_core/juce_core.h>

namespace tvnControllableAPI
{
/** Converts a parameter's data between text and the three numeric kinds.

    Every conversion takes its source by const reference and writes the result to out; it
    returns 0 on success and a non-zero status on failure, in which case out is untouched.
    A parameter uses its type's default converter unless it was given another one.

    Lifecycle: reference counted; converters are shared by many parameters.
    Threads: conversions may be called from any thread; converters hold no mutable state.
*/
class ValueConverter : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ValueConverter>;

    ~ValueConverter() override;

    virtual int textToText (const juce::String& in, juce::String& out) const = 0;
    virtual int doubleToText (const double& in, juce::String& out) const = 0;
    virtual int intToText (const int& in, juce::String& out) const = 0;
    virtual int boolToText (const bool& in, juce::String& out) const = 0;

    virtual int textToDouble (const juce::String& in, double& out) const = 0;
    virtual int doubleToDouble (const double& in, double& out) const = 0;
    virtual int intToDouble (const int& in, double& out) const = 0;
    virtual int boolToDouble (const bool& in, double& out) const = 0;

    virtual int textToInt (const juce::String& in, int& out) const = 0;
    virtual int doubleToInt (const double& in, int& out) const = 0;
    virtual int intToInt (const int& in, int& out) const = 0;
    virtual int boolToInt (const bool& in, int& out) const = 0;

    virtual int textToBool (const juce::String& in, bool& out) const = 0;
    virtual int doubleToBool (const double& in, bool& out) const = 0;
    virtual int intToBool (const int& in, bool& out) const = 0;
    virtual int boolToBool (const bool& in, bool& out) const = 0;

    /** The text shown for a value that has never been set (or was cleared). */
    virtual juce::String getUnsetText() const = 0;
};
} // namespace tvnControllableAPI
