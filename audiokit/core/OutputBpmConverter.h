#pragma once

#include "controllable/lib/DefaultValueConverter.h"

namespace tvnControllableAudio
{
/** Writes a tempo with one decimal place, dropping a trailing ".0" ("120", "97.5"). Every
    other conversion is the default one.

    Lifecycle: reference counted, immutable. Threads: any.
*/
class OutputBpmConverter : public tvnControllableLib::DefaultValueConverter
{
public:
    int doubleToText (const double& in, juce::String& out) const override;
};
} // namespace tvnControllableAudio
