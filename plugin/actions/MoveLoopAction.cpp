/*
 * Moves a loop by running the inherited copy and then the inner clear of the source key. In both
 * directions the prepared sample is put on hold just before the key that plays it is overwritten
 * or cleared. The two halves keep separate snapshots, and undo needs both of them.
 */
#include "plugin/actions/MoveLoopAction.h"

#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "plugin/actions/PreventSampleDeallocationJob.h"

MoveLoopAction::MoveLoopAction (SonivoEngine* engineToEdit, int targetLoopIndex, int sourceIndex,
                                tvnControllableAPI::Parameter* editLoopIndex)
    : CopyLoopAction (engineToEdit, targetLoopIndex, editLoopIndex, sourceIndex),
      clearSourceAction (std::make_unique<ClearKeyAction> (engineToEdit, sourceIndex))
{
}

bool MoveLoopAction::perform ()
{
    if (!AbstractLoopAction::perform ())
        return false;
    // Has to come between the copy and the clear: afterwards the source key no longer has its
    // sample to hand over.
    preventSampleDeallocation (sourceLoopIndex);
    return clearSourceAction->perform ();
}

bool MoveLoopAction::undo ()
{
    preventSampleDeallocation (loopIndex);
    auto* loop = getLoop ();
    if (loop == nullptr)
        return false;
    const bool targetRestored = restoreLoopState (*loop, loopIndex, capturedState) == 0;
    // The source comes back whatever became of the target: a failed target restore must not
    // leave the moved loop lost on both keys.
    const bool sourceRestored = clearSourceAction->undo ();
    return targetRestored && sourceRestored;
}

void MoveLoopAction::preventSampleDeallocation (int index)
{
    auto* loop = loopAt (index);
    auto* manager = engine->getSampleManager ();
    if (loop == nullptr || manager == nullptr)
        return;
    // The job takes its reference here, on the calling thread. Queued at 10000 ms, it may not run
    // before 13000 ms.
    manager->getPreparationThread ().addJob (
        new PreventSampleDeallocationJob (loop->getSampleSource ().getCurrentSample (),
                                          SamplePreparationJob::currentTimeMs () + holdMs),
        false);
}
