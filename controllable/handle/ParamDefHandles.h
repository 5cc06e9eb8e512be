#pragma once

#include "controllable/handle/ParameterHandles.h"
#include "controllable/lib/GenericParameterValue.h"

#include <atomic>

namespace tvnControllableHandle
{
/** Stored number types: the handles keep a direct pointer to this storage. */
template <typename T>
using DirectStorage = std::atomic<T>;

/** How the owner of a parameter defines it and talks to it in its own value type: wrappers
    on the default, current value, minimum and maximum, the choices (not for bool), and for
    numbers a direct pointer to the current value's storage so that audio code can read it
    with one load. The pointer is null on a volatile type (whose values may be replaced).

    Typical definition: set the default (which also sets the current value), the bounds, add
    choices; then set the converter, modifier and texts through def and add def to the owning
    controllable.

    Lifecycle: a member of the parameter's owner; holds the parameter and the wrapped value
    objects alive. direct is taken once and stays on the value object held at construction.
    Threads: built and configured on the message thread before the parameter is published;
    direct may be read from any thread.
*/
template <typename T, class Base, class Wrapper, class Choices, bool hasDirect>
class TypedParamDefHandle : public AbstractParamDefHandle, public Base
{
public:
    explicit TypedParamDefHandle (tvnControllableAPI::ParameterDef* p)
        : AbstractParamDefHandle (p),
          Base (p),
          defaultValue (p->getDefaultValue(), true),
          value (p->getValue(), false),
          maximum (p->getMaximum(), false),
          minimum (p->getMinimum(), false),
          choices (p->getChoices())
    {
        if constexpr (hasDirect)
        {
            if (! p->getType()->isVolatile())
                if (auto* stored = dynamic_cast<tvnControllableLib::GenericParameterValue<T>*> (p->getValue()))
                    direct = stored->getRawStorage();
        }
    }

    Wrapper defaultValue;
    Wrapper value;
    Wrapper maximum;
    Wrapper minimum;
    Choices choices;
    DirectStorage<T>* direct = nullptr;
};

/** Placeholder for the bool handle, which has no choices wrapper. */
struct NoChoices
{
    explicit NoChoices (tvnControllableAPI::ParameterValueList*) {}
};

class FloatParamDefHandle : public TypedParamDefHandle<double, FloatParameterHandle, FloatValueWrapper, FloatChoicesWrapper, true>
{
public:
    using TypedParamDefHandle::TypedParamDefHandle;

    /** Creates the parameter with the float type (the non-volatile one by default). */
    explicit FloatParamDefHandle (const juce::String& name, tvnControllableAPI::ParameterType* type = nullptr);
};

class IntParamDefHandle : public TypedParamDefHandle<int, IntParameterHandle, IntValueWrapper, IntChoicesWrapper, true>
{
public:
    using TypedParamDefHandle::TypedParamDefHandle;
    explicit IntParamDefHandle (const juce::String& name, tvnControllableAPI::ParameterType* type = nullptr);
};

class BoolParamDefHandle : public TypedParamDefHandle<bool, BoolParameterHandle, BoolValueWrapper, NoChoices, true>
{
public:
    using TypedParamDefHandle::TypedParamDefHandle;
    explicit BoolParamDefHandle (const juce::String& name, tvnControllableAPI::ParameterType* type = nullptr);
};

class StringParamDefHandle : public TypedParamDefHandle<juce::String, StringParameterHandle, StringValueWrapper, StringChoicesWrapper, false>
{
public:
    using TypedParamDefHandle::TypedParamDefHandle;
    explicit StringParamDefHandle (const juce::String& name, tvnControllableAPI::ParameterType* type = nullptr);
};
} // namespace tvnControllableHandle
