#pragma once

#include "controllable/lib/ValueModifierImpl.h"

namespace tvnControllableLib
{
/** Presents a stored linear number x as scale * log_base (x / reference), and maps written
    numbers y back to reference * base^(y / scale). With base 10, scale 20 and reference 1 it
    shows a linear gain factor in decibels.

    Double reads floor x at about 1e-16 so that 0 reads as a large negative number; int reads
    have no floor and give 0 for inputs of 0 or below. Ints round halves to even. Text and bool
    are copied. Requires reference > 0, base > 0 and base != 1.

    Lifecycle: reference counted, immutable. Threads: any.
*/
class LogarithmicValueModifier : public ValueModifierImpl
{
public:
    LogarithmicValueModifier (double base, double scale, double reference);

    int readDouble (ParameterValue* value, const double& in, double& out) const override;
    int writeDouble (ParameterValue* value, const double& in, double& out) const override;
    int readInt (ParameterValue* value, const int& in, int& out) const override;
    int writeInt (ParameterValue* value, const int& in, int& out) const override;

    /** The floor of double reads: the single-precision number nearest to 1e-16. */
    static constexpr double epsilon = (double) 1e-16f;

private:
    const double base;
    const double scale;
    const double reference;
};
} // namespace tvnControllableLib
