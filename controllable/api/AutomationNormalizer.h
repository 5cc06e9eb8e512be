#pragma once

namespace tvnControllableAPI
{
/** Maps a parameter's value to the range 0 to 1 that a plug-in host automates, and back.

    Normalisers do not clamp: a value outside minimum..maximum gives a result outside 0..1.

    Lifecycle: owned by plain pointer by the automation handle (or view) that holds it.
    Threads: stateless after construction; callable from any thread, allocation-free.
*/
class AutomationNormalizer
{
public:
    virtual ~AutomationNormalizer();

    virtual float normalise (const double& value, const double& minimum, double maximum) const = 0;
    virtual double denormalise (const float& normalised, const double& minimum, double maximum) const = 0;
};
} // namespace tvnControllableAPI
