#pragma once

#include "controllable/lib/DefaultValueConverter.h"

/** Names an output bus index by its channel pair: bus n is "Out 2n+1-2n+2" ("Out 1-2" for 0,
    "Out 31-32" for 15). Reading accepts such a name back ("Out 3-4" is bus 1) as well as a
    plain number; other texts read as the default integer reading.

    Lifecycle: reference counted, immutable. Threads: any.
*/
class OutputBusValueConverter : public tvnControllableLib::DefaultValueConverter
{
public:
    int intToText (const int& in, juce::String& out) const override;
    int textToInt (const juce::String& in, int& out) const override;
};
