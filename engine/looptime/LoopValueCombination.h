#pragma once

#include "engine/looptime/SliceSequencer.h"

#include <functional>

/** The extra inputs of the "resamplingRatio" combiner: the resampler's "resamplingMode",
    the sample source's "sourceBpm" and "relativeBpm" and the master chain's "masterBpm". */
struct LoopTempoInputs
{
    tvnControllableAPI::Parameter* resamplingMode = nullptr;
    tvnControllableAPI::Parameter* sourceBpm = nullptr;
    tvnControllableAPI::Parameter* masterBpm = nullptr;
    tvnControllableAPI::Parameter* relativeBpm = nullptr;
};

/** How a loop registers a slice sequencer for one of its combined targets and picks the
    target's combiner by name: "gain" multiplies (slice × base × fine), "balance" adds,
    "resamplingRatio" multiplies and follows the tempo in the "Pitch-Speed" mode, and
    "filterFrequency", "filterQ" and "filterGain" multiply within the target's range. Any other
    target gets no combiner and no slice events.

    Threads: message thread, while the loop is built.
*/
struct LoopValueCombination
{
    using Parameter = tvnControllableAPI::Parameter;
    using ParameterDef = tvnControllableAPI::ParameterDef;

    /** Registers a parameter on the loop's controllable as a saved one. */
    using RegisterSaved = std::function<void (ParameterDef*)>;

    /** Gives base its default and range unless it has a range already, registers it on the
        loop (saved, through registerSaved), appends the sequencer to the loop's list, sets the
       slices parameter's default and range, and for a known target builds the combiner and the
       slice events. fine may be null; tempo is needed for "resamplingRatio" only. Returns the
       combiner given to the sequencer, or null. */
    static FloatValueCombiner* addSliceSequencer (const RegisterSaved& registerSaved,
                                                  juce::ReferenceCountedArray<SliceSequencer>& list,
                                                  SliceSequencer* sequencer, ParameterDef* base,
                                                  ParameterDef* fine, double defaultValue,
                                                  double minimum, double maximum,
                                                  const LoopTempoInputs& tempo = {});
};
