#pragma once

#include "controllable/lib/ValueModifierImpl.h"

namespace tvnControllableLib
{
/** Presents a stored linear gain as decibels: factor * log_base (gain / reference), never
    below the floor (gains at or near 0 read as the floor); decibels at or below the floor are
    written as a gain of 0, others as reference * base^(dB / factor). Int forms round to the
    nearest integer. Applies to the bounds too, so a decibel minimum bounds the gain.

    Lifecycle: reference counted, immutable. Threads: any.
*/
class DecibelValueModifier : public ValueModifierImpl
{
public:
    DecibelValueModifier (double base, double factor, double reference, double floor);

    int readDouble (ParameterValue* value, const double& in, double& out) const override;
    int writeDouble (ParameterValue* value, const double& in, double& out) const override;
    int readInt (ParameterValue* value, const int& in, int& out) const override;
    int writeInt (ParameterValue* value, const int& in, int& out) const override;

private:
    double toDecibels (double gain) const;
    double toGain (double decibels) const;

    const double base;
    const double factor;
    const double reference;
    const double floor;
};
} // namespace tvnControllableLib
