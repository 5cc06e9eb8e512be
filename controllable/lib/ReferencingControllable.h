#pragma once

#include "controllable/lib/AbstractControllable.h"

namespace tvnControllableLib
{
/** A controllable that lists parameters other controllables own; their transient flags are
    left alone. */
class ReferencingControllable : public AbstractControllable
{
public:
    juce::ReferenceCountedArray<Parameter>& getParameters() override;
    void addParameter (Parameter* parameter);
};
} // namespace tvnControllableLib
