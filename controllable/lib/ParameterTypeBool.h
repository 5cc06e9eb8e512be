#pragma once

#include "controllable/lib/ParameterTypeImpl.h"

namespace tvnControllableLib
{
/** The bool parameter type: its values are BoolParameterValues. The process has two: instance and
    volatileInstance (whose parameters may have their value objects replaced while in use).
    Lifecycle and threads: see ParameterTypeImpl. */
class ParameterTypeBool : public ParameterTypeImpl
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterTypeBool>;

    explicit ParameterTypeBool (bool isVolatile = false);

    /** A bool parameter also gets the choices false and true, and false as both minimum and
        maximum (which marks the bounds as set without limiting anything). */
    ParameterDef* createParameter (const juce::String& name) override;

    ParameterValue* createValue (Parameter* owner, int role) override;

    /** A new value set to the initial datum through the normal set path. */
    ParameterValue* createInitialisedValue (Parameter* owner, int role) override;

    static Ptr instance;
    static Ptr volatileInstance;
};
} // namespace tvnControllableLib
