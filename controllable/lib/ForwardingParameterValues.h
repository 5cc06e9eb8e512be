#pragma once

#include "controllable/lib/AbstractForwardingParameterValue.h"
#include "controllable/lib/BoolParameterValue.h"
#include "controllable/lib/FloatParameterValue.h"
#include "controllable/lib/IntParameterValue.h"
#include "controllable/lib/StringParameterValue.h"

namespace tvnControllableLib
{
/** A complete value object of type Plain whose datum is a cached copy of a source value of
    another parameter. Reads refresh the cache from the source first; writes are constrained
    by the owner's bounds and modifier and then written to the source. isUnset is the
    source's. A change of the source that alters the cache is reported through the owner.

    Lifecycle: see AbstractForwardingParameterValue; the owner holds this value, this value
    holds the source.
    Threads: as plain values; the listener half runs on the message thread.
*/
template <class Plain, typename T>
class ForwardingParameterValueImpl final : public Plain, public AbstractForwardingParameterValue<T>
{
public:
    using ParameterValue = tvnControllableAPI::ParameterValue;
    using Parameter = tvnControllableAPI::Parameter;

    ForwardingParameterValueImpl (Parameter* ownerToUse, ParameterValue* sourceToUse)
        : Plain (ownerToUse, sourceToUse->getRole()),
          AbstractForwardingParameterValue<T> (sourceToUse)
    {
        this->source->getParameter()->addListener (this, false);
    }

    ~ForwardingParameterValueImpl() override
    {
        this->source->getParameter()->removeListener (this, false);
    }

    bool isUnset() const override { return this->source->isUnset(); }

    int clear() override
    {
        this->unset.store (true, std::memory_order_relaxed);
        this->reportChange();
        return 0;
    }

    T getValue() const override
    {
        const_cast<ForwardingParameterValueImpl*> (this)->refresh (false);
        return Plain::getValue();
    }

    int setValue (const T& value) override
    {
        T out = value;
        if (const int status = this->constrain (value, out))
            return status;
        const int status = writeSource (out);
        refresh (false);
        return status;
    }

    void storeRaw (const T& value) override { storeCached (value); }

    bool refresh (bool) override
    {
        if (this->source->isUnset())
        {
            markUnset();
            return false;
        }
        const T value = readSource();
        if (GenericParameterValue<T>::differs (value, getCached()))
        {
            storeCached (value);
            return true;
        }
        return false;
    }

    T getCached() const override { return GenericParameterValue<T>::getRaw(); }
    void storeCached (const T& value) override { GenericParameterValue<T>::storeRaw (value); }

    void markUnset() override
    {
        this->unset.store (true, std::memory_order_relaxed);
        this->reportChange();
    }

    Parameter* getOwnerParameter() const override { return this->owner; }

    T readSource() const override
    {
        if constexpr (std::is_same_v<T, double>)
            return this->source->getAsDouble();
        else if constexpr (std::is_same_v<T, int>)
            return this->source->getAsInt();
        else if constexpr (std::is_same_v<T, bool>)
            return this->source->getAsBool();
        else
            return this->source->toString();
    }

    int writeSource (const T& value) override
    {
        if constexpr (std::is_same_v<T, double>)
            return this->source->setAsDouble (value);
        else if constexpr (std::is_same_v<T, int>)
            return this->source->setAsInt (value);
        else if constexpr (std::is_same_v<T, bool>)
            return this->source->setAsBool (value);
        else
            return this->source->setFromString (value);
    }

    bool hasActiveModifier() const override
    {
        auto* modifier = this->owner->getModifier();
        return modifier != nullptr && ! modifier->appliesToBounds();
    }

    void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& changed) override
    {
        if (changed.get() != this->source->getParameter())
            return;
        if (refresh (false) || hasActiveModifier())
            this->owner->notifyListeners (false);
    }
};

// The value types are this template itself, never a class derived from it: its constructor
// registers the value as a listener of the source, which the message thread may call at once,
// and a derived class would still be rewriting the object's virtual tables after that (and
// again before the destructor unregisters it) while the source's parameter was built or
// destroyed on another thread (a loop built on an export task's thread).

/** Forwarding value of a float parameter: reads the source with getAsDouble. */
using ForwardingFloatParameterValue = ForwardingParameterValueImpl<FloatParameterValue, double>;

/** Forwarding value of an int parameter: reads the source with getAsInt (halves to even). */
using ForwardingIntParameterValue = ForwardingParameterValueImpl<IntParameterValue, int>;

/** Forwarding value of a bool parameter: reads the source with getAsBool. */
using ForwardingBoolParameterValue = ForwardingParameterValueImpl<BoolParameterValue, bool>;

/** Forwarding value of a string parameter: reads the source with toString. */
using ForwardingStringParameterValue = ForwardingParameterValueImpl<StringParameterValue, juce::String>;
} // namespace tvnControllableLib
