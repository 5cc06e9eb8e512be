#pragma once

#include "controllable/lib/AbstractControllable.h"

namespace tvnControllableLib
{
/** A controllable that shows another controllable's parameters (its target's, in the
    target's order, including ones added later); without a target it lists nothing.

    Lifecycle: reference counted; holds its target alive.
    Threads: lookups are not locked.
*/
class ForwardingControllable : public AbstractControllable
{
public:
    explicit ForwardingControllable (tvnControllableAPI::Controllable* target = nullptr);
    ~ForwardingControllable() override;

    juce::ReferenceCountedArray<Parameter>& getParameters() override;

protected:
    tvnControllableAPI::Controllable::Ptr target;
};
} // namespace tvnControllableLib
