#pragma once

#include "controllable/lib/ValueModifierImpl.h"

namespace tvnControllableLib
{
/** Presents a stored number x as 1 / x (both ways) and a stored bool as its negation (both
    ways); ints and text are copied.

    Lifecycle: reference counted, stateless. Threads: any.
*/
class InversionValueModifier : public ValueModifierImpl
{
public:
    int readDouble (ParameterValue* value, const double& in, double& out) const override;
    int writeDouble (ParameterValue* value, const double& in, double& out) const override;
    int readBool (ParameterValue* value, const bool& in, bool& out) const override;
    int writeBool (ParameterValue* value, const bool& in, bool& out) const override;
};
} // namespace tvnControllableLib
