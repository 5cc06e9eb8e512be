#pragma once

#include "controllable/lib/ParameterTypeImpl.h"

namespace tvnControllableLib
{
/** The string parameter type: its values are StringParameterValues. The process has two: instance and
    volatileInstance (whose parameters may have their value objects replaced while in use).
    Lifecycle and threads: see ParameterTypeImpl. */
class ParameterTypeString : public ParameterTypeImpl
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterTypeString>;

    explicit ParameterTypeString (bool isVolatile = false);

    ParameterValue* createValue (Parameter* owner, int role) override;

    /** A new value set to the initial datum through the normal set path. */
    ParameterValue* createInitialisedValue (Parameter* owner, int role) override;

    static Ptr instance;
    static Ptr volatileInstance;
};
} // namespace tvnControllableLib
