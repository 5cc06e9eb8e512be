/*
 * Hands out the target's own parameter array by reference, so additions made through it land in
 * the target; the inherited array serves only when there is no target.
 */
#include "controllable/lib/ForwardingControllable.h"

namespace tvnControllableLib
{
ForwardingControllable::ForwardingControllable (tvnControllableAPI::Controllable* targetToUse) : target (targetToUse)
{
}

ForwardingControllable::~ForwardingControllable()
{
    target = nullptr;
}

juce::ReferenceCountedArray<tvnControllableAPI::Parameter>& ForwardingControllable::getParameters()
{
    if (target != nullptr)
        return target->getParameters();
    return parameters;
}
} // namespace tvnControllableLib
