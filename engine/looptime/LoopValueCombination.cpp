/*
 * Connects one slice sequencer to its target while a loop is built. The base parameter is prepared
 * and registered, the sequencer joins the list, its slices parameter gets the given default and
 * range, and the target's name then picks the combiner. An unknown name ends there, with the
 * sequencer listed but without a combiner.
 */
#include "engine/looptime/LoopValueCombination.h"

#include "engine/looptime/ResamplingValueCombiner.h"

FloatValueCombiner* LoopValueCombination::addSliceSequencer (
    const RegisterSaved& registerSaved, juce::ReferenceCountedArray<SliceSequencer>& list,
    SliceSequencer* sequencer, ParameterDef* base, ParameterDef* fine, double d, double lo,
    double hi, const LoopTempoInputs& tempo)
{
    // A base whose range was copied from its target before keeps it.
    if (base->getMinimum ()->isUnset ())
    {
        base->getDefaultValue ()->setAsDouble (d);
        base->getValue ()->setAsDouble (d);
        base->getMinimum ()->setAsDouble (lo);
        base->getMaximum ()->setAsDouble (hi);
    }
    registerSaved (base);
    list.add (sequencer);

    auto* slices = sequencer->getSlicesParameter ();
    // The old bounds are emptied first and the new ones written last, so neither the default nor
    // the value is written while the previous range stands.
    slices->getMinimum ()->clear ();
    slices->getMaximum ()->clear ();
    slices->getDefaultValue ()->setAsDouble (d);
    slices->getValue ()->setAsDouble (d);
    slices->getMinimum ()->setAsDouble (lo);
    slices->getMaximum ()->setAsDouble (hi);

    auto* u = slices->getValue ();
    auto* v = base->getValue ();
    auto* t = sequencer->getTarget ()->getValue ();
    auto* w = fine != nullptr ? fine->getValue () : nullptr;
    const auto name = sequencer->getTarget ()->getName ();

    FloatValueCombiner* combiner = nullptr;
    if (name == "gain")
        combiner = new MultiplyingValueCombiner (u, v, t, w);
    else if (name == "balance")
        combiner = new AddingValueCombiner (u, v, t, w);
    else if (name == "resamplingRatio")
    {
        jassert (tempo.resamplingMode != nullptr && tempo.sourceBpm != nullptr &&
                 tempo.masterBpm != nullptr && tempo.relativeBpm != nullptr);
        // The constructor of ResamplingValueCombiner dereferences all four tempo parameters, so a
        // null one has to stop here in release builds too, where jassert does nothing. The
        // sequencer is already in the list by then.
        if (tempo.resamplingMode == nullptr || tempo.sourceBpm == nullptr ||
            tempo.masterBpm == nullptr || tempo.relativeBpm == nullptr || w == nullptr)
            return nullptr;
        combiner = new ResamplingValueCombiner (u, v, t, w, tempo.resamplingMode, tempo.sourceBpm,
                                                tempo.masterBpm, tempo.relativeBpm);
    }
    else if (name == "filterQ" || name == "filterFrequency" || name == "filterGain")
        combiner = new FilterValueCombiner (u, v, t);
    else
        return nullptr;

    // The combiner is handed over before the events are built: those events write the current
    // slice value, which the combiner takes as u.
    sequencer->setCombiner (combiner);
    sequencer->rebuildSliceEvents ();
    return combiner;
}
