#pragma once

#include "controllable/lib/ConvertingParameterValue.h"

namespace tvnControllableLib
{
/** A value holding a text. Clamped by code-point order to the parameter's bounds, for every
    role including the bounds themselves; matches a choice by exact, case-sensitive text.
    toString returns the text itself, also while unset. */
class StringParameterValue : public ConvertingParameterValue<juce::String>
{
public:
    StringParameterValue (Parameter* owner, int role);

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
    int constrain (const juce::String& in, juce::String& out) override;
};
} // namespace tvnControllableLib
