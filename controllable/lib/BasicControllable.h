#pragma once

#include "controllable/lib/AbstractControllable.h"

namespace tvnControllableLib
{
/** A controllable that owns its parameters; addParameter sets each one's transient flag. */
class BasicControllable : public AbstractControllable
{
public:
    juce::ReferenceCountedArray<Parameter>& getParameters() override;

    /** Appends without checking the name: a later parameter with a used name is never found. */
    void addParameter (tvnControllableAPI::ParameterDef* parameter, bool transient);
};
} // namespace tvnControllableLib
