#pragma once

#include "engine/looptime/FloatValueCombiner.h"

#include <vector>

class SonivoEngine;

/** Keeps the loops' combined values ("gain", "balance", the filter values, "resamplingRatio",
    "pitchSemitones", "formantFactor") in step with their inputs across a restore of saved
    values.

    A saved state carries each combined value beside its inputs (the ".xyMode" base and the
    ".slices" values); a restore writes them in the state's order, and a combined value written
    after its inputs keeps what the state says, also where the state changed an input without
    it (a state edited by hand or by another program). Made before the restore, this notes the
    inputs of every loop's combiners; destroyed after it, it works out again each combination
    whose inputs changed. A combination whose inputs kept their values keeps the restored
    value, so that a restored state saves back as it was (the combined gain holds the last
    note's velocity, which is not saved).

    It is not the combination itself (FloatValueCombiner).

    Lifecycle: a scope object around one restore; the engine must outlive it.
    Threads: message thread.
*/
class LoopCombinationsAfterRestore
{
public:
    explicit LoopCombinationsAfterRestore (SonivoEngine& engine);
    ~LoopCombinationsAfterRestore ();

private:
    struct Noted
    {
        FloatValueCombiner::Ptr combiner;
        FloatValueCombiner::Inputs inputs;
    };
    std::vector<Noted> noted;

    JUCE_DECLARE_NON_COPYABLE (LoopCombinationsAfterRestore)
};
