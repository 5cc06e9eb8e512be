/*
 * Reading and writing use the same formula because each mapping is its own inverse: a stored 4
 * reads as 0.25, and writing 0.25 stores 4 again.
 */
#include "controllable/lib/InversionValueModifier.h"

namespace tvnControllableLib
{
int InversionValueModifier::readDouble (ParameterValue*, const double& in, double& out) const
{
    out = 1.0 / in;
    return 0;
}

int InversionValueModifier::writeDouble (ParameterValue*, const double& in, double& out) const
{
    // Zero yields an infinity with status 0; FloatParameterValue is what refuses such a result.
    out = 1.0 / in;
    return 0;
}

int InversionValueModifier::readBool (ParameterValue*, const bool& in, bool& out) const
{
    out = ! in;
    return 0;
}

int InversionValueModifier::writeBool (ParameterValue*, const bool& in, bool& out) const
{
    out = ! in;
    return 0;
}
} // namespace tvnControllableLib
