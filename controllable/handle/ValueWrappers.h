#pragma once

#include "controllable/api/ParameterDef.h"
#include "controllable/lib/ForwardingParameterValues.h"

namespace tvnControllableHandle
{
/** Typed access to value objects for the four value types (double, int, bool, text). */
template <typename T>
struct ValueAccess;

template <>
struct ValueAccess<double>
{
    static double get (const tvnControllableAPI::ParameterValue& v) { return v.getAsDouble(); }
    static int set (tvnControllableAPI::ParameterValue& v, const double& x) { return v.setAsDouble (x); }
    static int add (tvnControllableAPI::ParameterValueList& l, const double& x) { return l.addDouble (x); }
};

template <>
struct ValueAccess<int>
{
    static int get (const tvnControllableAPI::ParameterValue& v) { return v.getAsInt(); }
    static int set (tvnControllableAPI::ParameterValue& v, const int& x) { return v.setAsInt (x); }
    static int add (tvnControllableAPI::ParameterValueList& l, const int& x) { return l.addInt (x); }
};

template <>
struct ValueAccess<bool>
{
    static bool get (const tvnControllableAPI::ParameterValue& v) { return v.getAsBool(); }
    static int set (tvnControllableAPI::ParameterValue& v, const bool& x) { return v.setAsBool (x); }
};

template <>
struct ValueAccess<juce::String>
{
    static juce::String get (const tvnControllableAPI::ParameterValue& v) { return v.toString(); }
    static int set (tvnControllableAPI::ParameterValue& v, const juce::String& x) { return v.setFromString (x); }
    static int add (tvnControllableAPI::ParameterValueList& l, const juce::String& x) { return l.addString (juce::String (x)); }
};

/** Empty common base of the value wrappers. */
class ValueWrapper
{
public:
    virtual ~ValueWrapper() = default;
};

/** Wraps one value object of a parameter (its default, current value, minimum or maximum)
    for typed reads and writes. A wrapper that sets the current value (the default's) also
    writes the parameter's current value on set, so defining a default initialises the value.

    Lifecycle: a member of a definition handle; holds the value object alive.
    Threads: the thread that defines or edits the parameter.
*/
template <typename T>
class AbstractValueWrapper : public ValueWrapper
{
public:
    AbstractValueWrapper (tvnControllableAPI::ParameterValue* value, bool setsCurrent)
        : valueObject (value), setsCurrentValue (setsCurrent)
    {
    }

    virtual tvnControllableAPI::ParameterValue* getValueObject() const { return valueObject.get(); }
    virtual T get() const = 0;

    /** Writes the wrapped value (and the current value when this wraps the default). */
    int set (const T& value)
    {
        const int status = ValueAccess<T>::set (*valueObject, value);
        if (setsCurrentValue)
            ValueAccess<T>::set (*valueObject->getParameter()->getValue(), value);
        return status;
    }

protected:
    tvnControllableAPI::ParameterValue::Ptr valueObject;
    bool setsCurrentValue;
};

/** A value wrapper whose get reads through the type's accessor. */
template <typename T>
class TypedValueWrapper : public AbstractValueWrapper<T>
{
public:
    using AbstractValueWrapper<T>::AbstractValueWrapper;

    T get() const override { return ValueAccess<T>::get (*this->valueObject); }
};

/** A numeric value wrapper that can be made to follow another parameter's value (assign):
    its value object is replaced by a forwarding value of ForwardingValue's class. */
template <typename T, class ForwardingValue>
class FollowingValueWrapper : public TypedValueWrapper<T>
{
public:
    using TypedValueWrapper<T>::TypedValueWrapper;

    /** Makes the wrapped role mirror the value object wrapped by other. */
    FollowingValueWrapper& assign (const AbstractValueWrapper<T>& other)
    {
        tvnControllableAPI::ParameterValue::Ptr replacement (
            new ForwardingValue (this->valueObject->getParameter(), other.getValueObject()));
        this->valueObject->replaceWith (replacement.get());
        this->valueObject = replacement;
        return *this;
    }
};

using FloatValueWrapper = FollowingValueWrapper<double, tvnControllableLib::ForwardingFloatParameterValue>;
using IntValueWrapper = FollowingValueWrapper<int, tvnControllableLib::ForwardingIntParameterValue>;
using BoolValueWrapper = TypedValueWrapper<bool>;
using StringValueWrapper = TypedValueWrapper<juce::String>;

/** Element index of a parameter's value list or choices. The index is not checked: read only
    entries below the list's size. */
template <typename T>
class AbstractListValueWrapper
{
public:
    AbstractListValueWrapper (tvnControllableAPI::ParameterValueList* listToUse, int indexToUse)
        : list (listToUse), index (indexToUse)
    {
    }

    virtual ~AbstractListValueWrapper() = default;

    virtual T get() const { return ValueAccess<T>::get (*list->getItem (index)); }

protected:
    tvnControllableAPI::ParameterValueList::Ptr list;
    int index;
};

using FloatListValueWrapper = AbstractListValueWrapper<double>;
using IntListValueWrapper = AbstractListValueWrapper<int>;
using BoolListValueWrapper = AbstractListValueWrapper<bool>;
using StringListValueWrapper = AbstractListValueWrapper<juce::String>;

/** A parameter's choices: entries by index and appending new choices. */
template <typename T, class W>
class AbstractChoicesWrapper
{
public:
    explicit AbstractChoicesWrapper (tvnControllableAPI::ParameterValueList* choices) : list (choices) {}
    virtual ~AbstractChoicesWrapper() = default;

    virtual W getEntry (int index) const { return W (list.get(), index); }
    virtual int add (const T& value) { return ValueAccess<T>::add (*list, value); }

protected:
    tvnControllableAPI::ParameterValueList::Ptr list;
};

using FloatChoicesWrapper = AbstractChoicesWrapper<double, FloatListValueWrapper>;
using IntChoicesWrapper = AbstractChoicesWrapper<int, IntListValueWrapper>;
using StringChoicesWrapper = AbstractChoicesWrapper<juce::String, StringListValueWrapper>;
} // namespace tvnControllableHandle
