#pragma once

#include "controllable/lib/BoolParameterValue.h"
#include "controllable/lib/DynamicValueProvider.h"
#include "controllable/lib/FloatParameterValue.h"

namespace tvnControllableLib
{
/** The provider part of a dynamic value: which provider computes the datum and whether the
    value deletes it. */
template <typename T>
class AbstractDynamicParameterValue
{
public:
    AbstractDynamicParameterValue (DynamicValueProvider<T>* providerToUse, bool ownsProviderToUse)
        : provider (providerToUse), ownsProvider (ownsProviderToUse)
    {
    }

    virtual ~AbstractDynamicParameterValue()
    {
        if (ownsProvider)
            delete provider;
    }

    DynamicValueProvider<T>* getProvider() const noexcept { return provider; }

protected:
    DynamicValueProvider<T>* const provider;
    const bool ownsProvider;

    JUCE_DECLARE_NON_COPYABLE (AbstractDynamicParameterValue)
};

/** A complete value object of type Plain whose stored datum is computed by a provider: reads
    of the raw datum ask the provider, raw writes hand the datum to it (a refusing provider
    leaves its datum unchanged; statuses are ignored and nothing is reported from here).
    Clamping, modifier mappings and conversions are the plain value's.

    Lifecycle: reference counted like every value; deletes the provider when it owns it.
    Threads: as the provider.
*/
template <class Plain, typename T>
class DynamicParameterValueImpl : public AbstractDynamicParameterValue<T>, public Plain
{
public:
    DynamicParameterValueImpl (tvnControllableAPI::Parameter* owner, int role,
                               DynamicValueProvider<T>* providerToUse, bool ownsProviderToUse)
        : AbstractDynamicParameterValue<T> (providerToUse, ownsProviderToUse),
          Plain (owner, role)
    {
    }

    bool isUnset() const override { return this->provider == nullptr; }

    T getRaw() const override
    {
        T out {};
        if (this->provider != nullptr)
            this->provider->getValue (const_cast<DynamicParameterValueImpl*> (this), out);
        return out;
    }

    void storeRaw (const T& value) override
    {
        if (this->provider != nullptr)
            this->provider->setValue (this, value);
    }
};

/** A float value computed by a provider. */
class DynamicFloatParameterValue : public DynamicParameterValueImpl<FloatParameterValue, double>
{
public:
    using DynamicParameterValueImpl::DynamicParameterValueImpl;
};

/** A bool value computed by a provider (for example a per-loop "is being edited" flag). */
class DynamicBoolParameterValue : public DynamicParameterValueImpl<BoolParameterValue, bool>
{
public:
    using DynamicParameterValueImpl::DynamicParameterValueImpl;
};
} // namespace tvnControllableLib
