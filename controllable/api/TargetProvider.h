#pragma once

#include "controllable/api/Controllable.h"

namespace tvnControllableAPI
{
/** Supplies the controllables whose parameters a dispatching controllable exposes. */
class TargetProvider : public virtual juce::ReferenceCountedObject
{
public:
    ~TargetProvider() override;

    virtual juce::ReferenceCountedArray<Controllable> getTargets() = 0;
};
} // namespace tvnControllableAPI
