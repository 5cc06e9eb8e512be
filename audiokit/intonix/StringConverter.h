#pragma once

#include "controllable/lib/DefaultValueConverter.h"

#include <functional>

namespace tvnControllableAudio
{
/** A converter that writes values of type T (int or double) through a given function;
    every other conversion, reading text included, is the default one.

    Lifecycle: reference counted, immutable. Threads: any.
*/
template <typename T> class StringConverter : public tvnControllableLib::DefaultValueConverter
{
public:
    explicit StringConverter (std::function<juce::String (T)> toTextFunction)
        : toText (std::move (toTextFunction))
    {
    }

    int doubleToText (const double& in, juce::String& out) const override
    {
        if constexpr (std::is_same_v<T, double>)
        {
            out = toText (in);
            return 0;
        }
        return DefaultValueConverter::doubleToText (in, out);
    }

    int intToText (const int& in, juce::String& out) const override
    {
        if constexpr (std::is_same_v<T, int>)
        {
            out = toText (in);
            return 0;
        }
        return DefaultValueConverter::intToText (in, out);
    }

private:
    const std::function<juce::String (T)> toText;
};
} // namespace tvnControllableAudio
