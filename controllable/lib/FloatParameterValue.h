#pragma once

#include "controllable/lib/ConvertingParameterValue.h"

namespace tvnControllableLib
{
/** A value holding a double. Clamped to the parameter's bounds (unless it is a bound
    itself); matches a choice when within 1e-7 of it. A NaN or an infinity, given or made by
    the modifier, is refused (ValueStatus::notFinite) and the value keeps its datum. */
class FloatParameterValue : public ConvertingParameterValue<double>
{
public:
    FloatParameterValue (Parameter* owner, int role);

    juce::String toString() const override;
    double getAsDouble() const override;
    int getAsInt() const override;
    bool getAsBool() const override;
    void updateChoiceIndex() override;
    int findChoiceIndex() const override;

    /** Sets the value to the nearest choice (first of equals; unset choices skipped). */
    int snapToNearestChoice() override;

    int setFromString (const juce::String& text) override;
    int setAsDouble (const double& value) override;
    int setAsInt (const int& value) override;
    int setAsBool (const bool& value) override;
    int constrain (const double& in, double& out) override;
};
} // namespace tvnControllableLib
