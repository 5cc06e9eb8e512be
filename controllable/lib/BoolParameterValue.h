#pragma once

#include "controllable/lib/ConvertingParameterValue.h"

namespace tvnControllableLib
{
/** A value holding a bool. Never clamped (only the modifier's write mapping applies);
    matches a choice by equal bool. */
class BoolParameterValue : public ConvertingParameterValue<bool>
{
public:
    BoolParameterValue (Parameter* owner, int role);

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
    int constrain (const bool& in, bool& out) override;
};
} // namespace tvnControllableLib
