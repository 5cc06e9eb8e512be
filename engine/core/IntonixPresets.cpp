/*
 * Picks analysis settings from a sample's instrument abbreviation and writes them to a
 * controllable by parameter name; a separate test on the instrument family tells which samples are
 * left out of the correction.
 */
#include "engine/core/IntonixPresets.h"

#include "controllable/api/Controllable.h"
#include "library/items/SoundbankSample.h"

namespace
{
// Bass instruments whose transients the analysis should follow closely.
const juce::StringArray& listedInstrumentAbbreviations ()
{
    static const juce::StringArray list{"bsa", "abs", "bse", "bsl", "bgt", "bsd", "ebs",
                                        "sub", "bsu", "se1", "sus", "bss", "sbs"};
    return list;
}

void writeIntonixValue (tvnControllableAPI::Controllable& target, const char* name, double value)
{
    if (auto* parameter = target.findParameter (name))
        parameter->getValue ()->setAsDouble (value);
}
} // namespace

void applyIntonixSettingsForSample (SonivoLibraryItem* item,
                                    tvnControllableAPI::Controllable* target)
{
    if (target == nullptr)
        return;

    // The cast gives null both for a null item and for an item of another type, so either one
    // falls through to the unlisted preset.
    auto* sample = dynamic_cast<SoundbankSample*> (item);
    const bool listed =
        sample != nullptr && listedInstrumentAbbreviations ().contains (sample->instrAbbr, false);

    // The listed transient factor is the single-precision 1.1 widened, as the analysis
    // stores it.
    writeIntonixValue (*target, "intonix.sensitivityFactor", listed ? 0.0 : 0.5);
    // All four values are written on each call, so nothing of an earlier preset lingers: after a
    // "sub" sample left 0.0 and 1.1, a null item brings back 0.5 and 1.0.
    writeIntonixValue (*target, "intonix.transientFactor", listed ? (double)1.1f : 1.0);
    writeIntonixValue (*target, "intonix.smoothingFactor", 46.0);
    writeIntonixValue (*target, "intonix.pitchCorrectFactor", 0.0);
}

bool isIntonixExcludedSample (SoundbankSample* sample)
{
    // A missing sample counts as excluded here, although applyIntonixSettingsForSample still
    // writes a preset for a null item.
    if (sample == nullptr)
        return true;
    for (const char* family : {"Drums", "Percussion", "FX"})
        if (sample->family.equalsIgnoreCase (family))
            return true;
    return false;
}
