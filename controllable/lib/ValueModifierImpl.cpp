/*
 * Supplies pass-through mappings for double, string, int and bool values, plus the test of which
 * values a modifier covers. The mappings never look at their ParameterValue argument, so null does
 * no harm there, and they return 0 on every path. A subclass that changes one type or direction
 * inherits plain copying for the rest.
 */
#include "controllable/lib/ValueModifierImpl.h"

#include "controllable/api/ParameterValue.h"
#include "controllable/api/ValueRole.h"

namespace tvnControllableLib
{
int ValueModifierImpl::readDouble (ParameterValue*, const double& in, double& out) const
{
    out = in;
    return 0;
}

int ValueModifierImpl::writeDouble (ParameterValue*, const double& in, double& out) const
{
    out = in;
    return 0;
}

int ValueModifierImpl::readString (ParameterValue*, const juce::String& in, juce::String& out) const
{
    out = in;
    return 0;
}

int ValueModifierImpl::writeString (ParameterValue*, const juce::String& in, juce::String& out) const
{
    out = in;
    return 0;
}

int ValueModifierImpl::readInt (ParameterValue*, const int& in, int& out) const
{
    out = in;
    return 0;
}

int ValueModifierImpl::writeInt (ParameterValue*, const int& in, int& out) const
{
    out = in;
    return 0;
}

int ValueModifierImpl::readBool (ParameterValue*, const bool& in, bool& out) const
{
    out = in;
    return 0;
}

int ValueModifierImpl::writeBool (ParameterValue*, const bool& in, bool& out) const
{
    out = in;
    return 0;
}

bool ValueModifierImpl::appliesTo (ParameterValue& value) const
{
    using namespace tvnControllableAPI;
    const int role = value.getRole();
    // Only these two roles reach the virtual appliesToBounds, so a subclass can exclude both
    // bounds by overriding that one method.
    if (role == ValueRole::minimum || role == ValueRole::maximum)
        return appliesToBounds();
    return true;
}

bool ValueModifierImpl::appliesToBounds() const
{
    return true;
}
} // namespace tvnControllableLib
