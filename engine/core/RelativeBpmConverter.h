#pragma once

#include "controllable/lib/DefaultValueConverter.h"
#include "controllable/lib/ShortcutValues.h"

/** Shows a loop's relative tempo ("relativeBpm", a multiple of the output tempo) as beats per
    minute at the current output tempo: two decimals, a trailing ".00" cut ("120", "62.50").
    Reading takes "," as the decimal point and divides by the output tempo; without a positive
    number or a positive output tempo it reads 1.

    Lifecycle: reference counted; reads the output tempo parameter it was given, which must
    outlive it. Threads: any; the tempo is read through a shortcut value without a lock.
*/
class RelativeBpmConverter : public tvnControllableLib::DefaultValueConverter
{
public:
    explicit RelativeBpmConverter (tvnControllableAPI::Parameter* outputBpm);

    int doubleToText (const double& in, juce::String& out) const override;
    int textToDouble (const juce::String& in, double& out) const override;

private:
    tvnControllableLib::FloatShortcutValue outputBpm;
};
