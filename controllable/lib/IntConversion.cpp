#include "controllable/lib/IntConversion.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace tvnControllableLib
{
bool IntConversion::roundSaturated (double x, int& out) noexcept
{
    if (! std::isfinite (x))
        return false;
    const double rounded = std::nearbyint (x); // the default rounding mode: halves to even
    if (rounded <= (double) INT_MIN)
        out = INT_MIN;
    else if (rounded >= (double) INT_MAX)
        out = INT_MAX;
    else
        out = (int) rounded;
    return true;
}

int IntConversion::readLeading (const juce::String& text)
{
    // strtoll itself saturates at the long long range, so only the int range is left.
    const long long parsed = std::strtoll (text.toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, parsed);
}
} // namespace tvnControllableLib
