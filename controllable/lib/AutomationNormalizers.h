#pragma once

#include "controllable/api/AutomationNormalizer.h"
#include "controllable/api/Parameter.h"

// The framework's automation normalisers: small stateless mappings between a parameter's
// value and the host's 0..1 range. None of them clamps. All are callable from any thread and
// allocate nothing.

namespace tvnControllableLib
{
/** (v - lo) / (hi - lo); denormalising snaps to the exact centre within threshold of 0.5. */
class LinearAutomationNormalizer : public tvnControllableAPI::AutomationNormalizer
{
public:
    explicit LinearAutomationNormalizer (float centreThreshold = 0.0f);
    float normalise (const double& value, const double& minimum, double maximum) const override;
    double denormalise (const float& normalised, const double& minimum, double maximum) const override;

private:
    const float threshold;
};

/** ln(v / lo) / ln(base); the maximum is not used. Needs lo > 0 and a base > 0, != 1. */
class LogarithmicAutomationNormalizer : public tvnControllableAPI::AutomationNormalizer
{
public:
    LogarithmicAutomationNormalizer (float centreThreshold, double base);
    float normalise (const double& value, const double& minimum, double maximum) const override;
    double denormalise (const float& normalised, const double& minimum, double maximum) const override;

private:
    const float threshold;
    const double base;
};

/** The square root of the linear position; no centre snapping. */
class SqrtAutomationNormalizer : public tvnControllableAPI::AutomationNormalizer
{
public:
    float normalise (const double& value, const double& minimum, double maximum) const override;
    double denormalise (const float& normalised, const double& minimum, double maximum) const override;
};

/** The index of the value among the parameter's choices over (number of choices - 1).
    With fewer than two choices every value normalises to 0, and denormalising gives the only
    choice (or 0 when there is none). */
class ChoiceAutomationNormalizer : public tvnControllableAPI::AutomationNormalizer
{
public:
    explicit ChoiceAutomationNormalizer (tvnControllableAPI::Parameter* parameter);
    float normalise (const double& value, const double& minimum, double maximum) const override;
    double denormalise (const float& normalised, const double& minimum, double maximum) const override;

private:
    tvnControllableAPI::Parameter* const parameter;
};

/** The value as 0 or 1. */
class BoolAutomationNormalizer : public tvnControllableAPI::AutomationNormalizer
{
public:
    float normalise (const double& value, const double& minimum, double maximum) const override;
    double denormalise (const float& normalised, const double& minimum, double maximum) const override;
};
} // namespace tvnControllableLib
