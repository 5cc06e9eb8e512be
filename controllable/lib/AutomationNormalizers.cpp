/*
 * Converts between parameter values and host positions along linear, logarithmic, square-root,
 * choice and on/off mappings. The automation handle passes the current bounds with each call, and
 * the choice mapping reads the parameter's list afresh, so changed bounds or choices take effect
 * at once.
 */
#include "controllable/lib/AutomationNormalizers.h"

#include <cmath>

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

namespace
{
    /** n, or exactly 0.5 when n is within threshold of the centre (NaN counts as within). */
    double snapToCentre (float n, float threshold)
    {
        // With threshold 0.02, 0.51 becomes 0.5 while 0.53 passes unchanged.
        return std::abs (n - 0.5f) > threshold ? (double) n : 0.5;
    }
}

LinearAutomationNormalizer::LinearAutomationNormalizer (float centreThreshold) : threshold (centreThreshold)
{
}

float LinearAutomationNormalizer::normalise (const double& v, const double& lo, double hi) const
{
    // The bounds must differ, or this divides by zero. For -10..10 a value of 5 gives 0.75.
    return (float) ((v - lo) / (hi - lo));
}

double LinearAutomationNormalizer::denormalise (const float& n, const double& lo, double hi) const
{
    return (hi - lo) * snapToCentre (n, threshold) + lo;
}

LogarithmicAutomationNormalizer::LogarithmicAutomationNormalizer (float centreThreshold, double baseToUse)
    : threshold (centreThreshold), base (baseToUse)
{
}

float LogarithmicAutomationNormalizer::normalise (const double& v, const double& lo, double) const
{
    // The base is the ratio between the values at 1 and 0: with lo 20 and base 1000, 20 gives 0,
    // 200 gives a third and 20000 gives 1.
    return (float) (std::log (v / lo) / std::log (base));
}

double LogarithmicAutomationNormalizer::denormalise (const float& n, const double& lo, double) const
{
    return lo * std::pow (base, snapToCentre (n, threshold));
}

float SqrtAutomationNormalizer::normalise (const double& v, const double& lo, double hi) const
{
    return (float) std::sqrt ((v - lo) / (hi - lo));
}

double SqrtAutomationNormalizer::denormalise (const float& n, const double& lo, double hi) const
{
    // Squaring loses the sign, so -0.5 lands where 0.5 does.
    const float squared = n * n;
    return (hi - lo) * (double) squared + lo;
}

ChoiceAutomationNormalizer::ChoiceAutomationNormalizer (Parameter* parameterToUse) : parameter (parameterToUse)
{
}

float ChoiceAutomationNormalizer::normalise (const double& v, const double&, double) const
{
    const auto& choices = parameter->getChoices()->getItems();
    const int k = choices.size();
    if (k < 2)
        return 0.0f;

    int index = -1;
    for (int i = 0; i < k && index < 0; ++i)
        if (std::abs (choices.getObjectPointerUnchecked (i)->getAsDouble() - v) <= 1e-5)
            index = i;
    // Without a match within 1e-5, the last listed choice below v is taken: among 1, 2 and 4, a
    // value of 3 takes index 1 and gives 0.5. That is the nearest one below only if the list
    // ascends.
    if (index < 0)
        for (int i = 0; i < k; ++i)
            if (choices.getObjectPointerUnchecked (i)->getAsDouble() < v)
                index = i;
    return (float) index / (float) (k - 1);
}

double ChoiceAutomationNormalizer::denormalise (const float& n, const double&, double) const
{
    const auto& choices = parameter->getChoices()->getItems();
    const int k = choices.size();
    if (k == 0)
        return 0.0;

    const float position = (float) (k - 1) * n;
    // With six choices 0.5 gives 2.5 and rounds to 2; with four it gives 1.5 and also rounds to 2.
    const double rounded = std::nearbyint ((double) position); // halves to even (default rounding mode)
    int index = 0;
    // The range is checked before the cast, because converting an oversized double to int is
    // undefined. Negative positions and NaN fail both tests and take the first choice.
    if (rounded >= (double) k)
        index = k - 1;
    else if (rounded > 0.0)
        index = (int) rounded;
    return choices.getObjectPointerUnchecked (index)->getAsDouble();
}

float BoolAutomationNormalizer::normalise (const double& v, const double&, double) const
{
    return (float) v;
}

double BoolAutomationNormalizer::denormalise (const float& n, const double&, double) const
{
    // Nothing is rounded here; applyHostValue decides bools itself, taking values above 0.5 as
    // true.
    return (double) n;
}
} // namespace tvnControllableLib
