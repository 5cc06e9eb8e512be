#pragma once

#include "controllable/handle/ValueWrappers.h"

namespace tvnControllableHandle
{
/** A light typed reference to an existing parameter: reads and writes its current value in
    the handle's value type and reads entries of its value list.

    Lifecycle: holds the parameter alive.
    Threads: as the parameter's value objects.
*/
template <typename T, class W>
class AbstractParameterHandle
{
public:
    explicit AbstractParameterHandle (tvnControllableAPI::Parameter* parameterToUse) : parameter (parameterToUse) {}
    virtual ~AbstractParameterHandle() = default;

    virtual T get() const { return ValueAccess<T>::get (*parameter->getValue()); }
    virtual W getListEntry (int index) const { return W (parameter->getValueList(), index); }
    virtual int set (const T& value) { return ValueAccess<T>::set (*parameter->getValue(), value); }

    tvnControllableAPI::Parameter* getParameter() const noexcept { return parameter.get(); }

protected:
    tvnControllableAPI::Parameter::Ptr parameter;
};

using FloatParameterHandle = AbstractParameterHandle<double, FloatListValueWrapper>;
using IntParameterHandle = AbstractParameterHandle<int, IntListValueWrapper>;
using StringParameterHandle = AbstractParameterHandle<juce::String, StringListValueWrapper>;

/** The bool handle writes through setAsInt with 0 or 1. */
class BoolParameterHandle : public AbstractParameterHandle<bool, BoolListValueWrapper>
{
public:
    using AbstractParameterHandle::AbstractParameterHandle;

    int set (const bool& value) override { return parameter->getValue()->setAsInt (value ? 1 : 0); }
};

/** The definition part of a definition handle: the parameter as ParameterDef, kept alive. */
class AbstractParamDefHandle
{
public:
    explicit AbstractParamDefHandle (tvnControllableAPI::ParameterDef* parameter)
        : def (parameter), reference (parameter), secondReference (parameter)
    {
    }

    tvnControllableAPI::ParameterDef* const def;

private:
    tvnControllableAPI::Parameter::Ptr reference;
    bool referenceFlag = false;
    tvnControllableAPI::Parameter::Ptr secondReference;
    bool secondReferenceFlag = true;
};
} // namespace tvnControllableHandle
