/*
 * Takes a snapshot of the combiners' inputs on construction and compares it on destruction, so
 * leaving the scope is what triggers the recalculation.
 */
#include "engine/core/LoopCombinationsAfterRestore.h"

#include "engine/core/SonivoEngine.h"

LoopCombinationsAfterRestore::LoopCombinationsAfterRestore (SonivoEngine& engine)
{
    // Sequencers without a combiner are not noted, so the destructor needs no null check.
    for (auto* loop : engine.getLoops ())
        for (auto* sequencer : loop->getAllSliceSequencers ())
            if (auto* combiner = sequencer->getCombiner ())
                noted.push_back ({combiner, combiner->readInputs ()});
}

LoopCombinationsAfterRestore::~LoopCombinationsAfterRestore ()
{
    for (auto& entry : noted)
        if (entry.combiner->readInputs () != entry.inputs)
            entry.combiner->update ();
}
