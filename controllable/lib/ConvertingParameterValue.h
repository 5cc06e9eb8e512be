#pragma once

#include "controllable/lib/GenericParameterValue.h"

namespace tvnControllableLib
{
/** Adds the write path shared by the concrete value classes: setValue constrains (clamps to
    the parameter's bounds and maps through the modifier) and stores; the concrete classes
    supply the conversions and the clamping rule of their type.

    Lifecycle and threads: see ParameterValue.
*/
template <typename T>
class ConvertingParameterValue : public GenericParameterValue<T>
{
public:
    using GenericParameterValue<T>::GenericParameterValue;

    int setValue (const T& value) override
    {
        T out = value;
        const int status = this->constrain (value, out);
        if (status == 0)
            this->setUnconstrained (out);
        return status;
    }

protected:
    /** Maps an outer (already clamped) value to the stored domain through the modifier. */
    int toStored (const T& in, T& out)
    {
        if (auto* modifier = this->getModifier())
            return this->applyWrite (*modifier, in, out);
        out = in;
        return 0;
    }

    /** Clamps in to the set minimum, then to the set maximum (so the maximum wins when the
        two cross), unless this value is itself a bound. Bounds are read in the outer domain. */
    template <typename ReadBound>
    T clampToBounds (T in, ReadBound readBound) const
    {
        if (this->isBound())
            return in;
        auto* parameter = this->getParameter();
        auto* minimum = parameter->getMinimum();
        auto* maximum = parameter->getMaximum();
        if (minimum != nullptr && ! minimum->isUnset())
        {
            const T low = readBound (*minimum);
            if (in < low)
                in = low;
        }
        if (maximum != nullptr && ! maximum->isUnset())
        {
            const T high = readBound (*maximum);
            if (in > high)
                in = high;
        }
        return in;
    }
};
} // namespace tvnControllableLib
