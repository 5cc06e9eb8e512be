#pragma once

#include "controllable/lib/ConvertingParameterValue.h"

namespace tvnControllableLib
{
/** A value holding an int. Clamped to the parameter's bounds (unless it is a bound itself);
    matches a choice by equal int. Doubles are rounded to the nearest int, halves to even. */
class IntParameterValue : public ConvertingParameterValue<int>
{
public:
    IntParameterValue (Parameter* owner, int role);

    juce::String toString() const override;
    double getAsDouble() const override;
    int getAsInt() const override;
    bool getAsBool() const override;
    void updateChoiceIndex() override;
    int findChoiceIndex() const override;
    int snapToNearestChoice() override;
    int setFromString (const juce::String& text) override;
    int setAsDouble (const double& value) override;
    int setAsInt (const int& value) override;
    int setAsBool (const bool& value) override;
    int constrain (const int& in, int& out) override;
};
} // namespace tvnControllableLib
