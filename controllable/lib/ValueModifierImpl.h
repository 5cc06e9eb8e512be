#pragma once

#include "controllable/api/ValueModifier.h"

namespace tvnControllableLib
{
/** Common base of the framework's value modifiers: every mapping copies its input, and the
    modifier applies to every value including minimum and maximum. Subclasses override the
    mappings they change.

    Lifecycle: reference counted, immutable, shareable. Threads: any.
*/
class ValueModifierImpl : public tvnControllableAPI::ValueModifier
{
public:
    using ParameterValue = tvnControllableAPI::ParameterValue;

    int readDouble (ParameterValue* value, const double& in, double& out) const override;
    int writeDouble (ParameterValue* value, const double& in, double& out) const override;
    int readString (ParameterValue* value, const juce::String& in, juce::String& out) const override;
    int writeString (ParameterValue* value, const juce::String& in, juce::String& out) const override;
    int readInt (ParameterValue* value, const int& in, int& out) const override;
    int writeInt (ParameterValue* value, const int& in, int& out) const override;
    int readBool (ParameterValue* value, const bool& in, bool& out) const override;
    int writeBool (ParameterValue* value, const bool& in, bool& out) const override;

    /** True for every value except minimum and maximum, for which appliesToBounds decides. */
    bool appliesTo (ParameterValue& value) const override;
    bool appliesToBounds() const override;
};
} // namespace tvnControllableLib
