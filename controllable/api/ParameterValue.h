#pragma once

#include <juce_core/juce_core.h>

namespace tvnControllableAPI
{
class Parameter;
class ValueConverter;
class ValueModifier;

/** One typed datum of a parameter: its current value, default, minimum, maximum, or an item
    of its value list or choices (see ValueRole).

    A value knows its owning parameter and its role. It converts to and from text and the other
    types through the parameter's converter, applies the parameter's modifier on read and
    write, clamps to the parameter's minimum and maximum, and tells the parameter's change
    strategy when its stored datum changes. Setters return 0 on success or the failure status
    of a converter or modifier, in which case nothing is stored.

    Lifecycle: reference counted and owned by its parameter (or a list of it); a value keeps
    only a raw pointer to its parameter and must not outlive it.
    Threads: values have no lock. Numeric and bool data are stored atomically, so any thread
    may read or write them; text values belong to the thread that edits (the message thread).
*/
class ParameterValue : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValue>;

    ~ParameterValue() override;

    virtual bool isUnset() const = 0;
    virtual juce::String toString() const = 0;
    virtual double getAsDouble() const = 0;
    virtual int getAsInt() const = 0;
    virtual bool getAsBool() const = 0;

    /** The index among the parameter's choices cached at the last change, -1 when none. */
    virtual int getChoiceIndex() const = 0;
    virtual void updateChoiceIndex() = 0;
    virtual int snapToNearestChoice() = 0;

    /** Marks the value unset (the datum is kept) and reports a change. */
    virtual int clear() = 0;
    virtual int setFromString (const juce::String& text) = 0;
    virtual int setAsDouble (const double& value) = 0;
    virtual int setAsInt (const int& value) = 0;
    virtual int setAsBool (const bool& value) = 0;

    /** Copies another value, possibly of another type, converting by this value's type. */
    virtual int assign (ParameterValue& other) = 0;

    /** Asks the owning parameter to put newValue in this value's place. */
    virtual int replaceWith (ParameterValue* newValue) = 0;

    virtual Parameter* getParameter() const = 0;
    virtual int getRole() const = 0;
    virtual ValueConverter* getConverter() const = 0;
    virtual ValueModifier* getModifier() const = 0;
};
} // namespace tvnControllableAPI
