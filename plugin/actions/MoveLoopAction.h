#pragma once

#include "plugin/actions/ClearKeyAction.h"
#include "plugin/actions/CopyLoopAction.h"

#include <memory>

/** Moves a loop onto another key: the copy of CopyLoopAction, then the source is cleared by
    an inner ClearKeyAction with its own snapshot. The prepared sample of the source (on
    perform) or of the target (on undo) is held for holdMs by a PreventSampleDeallocationJob,
    so that the key that takes it over finds it still pooled.

    Undo restores the target, then the source; the source gets its values back even when the
    target's restore fails (undo then reports the failure).
    Threads and lifecycle: see AbstractLoopAction.
*/
class MoveLoopAction : public CopyLoopAction
{
public:
    static constexpr juce::int64 holdMs = 3000;

    MoveLoopAction (SonivoEngine* engine, int targetLoopIndex, int sourceLoopIndex,
                    tvnControllableAPI::Parameter* editLoopIndexParameter);

    bool perform () override;
    bool undo () override;

    /** Queues a job holding the prepared sample that the loop at index plays now. */
    void preventSampleDeallocation (int index);

private:
    std::unique_ptr<ClearKeyAction> clearSourceAction;
};
