#pragma once

namespace tvnControllableAPI
{
class ParameterValue;
}

namespace tvnControllableLib
{
/** Supplies a datum on demand, for dynamic values (T = double or bool) and for dynamic
    delegating parameters (T = a Controllable pointer).

    getValue writes the datum to out and returns 0; setValue returns -1 when it refuses the
    value. The asking value may be null.

    Lifecycle: owned by its dynamic value when that value was told so, else by whoever made it.
    Threads: as the parameter that uses it.
*/
template <typename T>
class DynamicValueProvider
{
public:
    virtual ~DynamicValueProvider() = default;

    virtual int getValue (tvnControllableAPI::ParameterValue* asking, T& out) = 0;
    virtual int setValue (tvnControllableAPI::ParameterValue* asking, T value) = 0;
};
} // namespace tvnControllableLib
