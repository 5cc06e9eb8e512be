#pragma once

#include "plugin/actions/AbstractLoopAction.h"

/** Makes a key play one slice of a loop's snap grid ("loopSnapTimes" of the source loop, with
    the snap modes of the edited loop): slice k of a grid of L entries spans entries k and
    k + 1, the last slice ending at the sample's end (0.0), each 1 / (L - 1) long.

    A grid of fewer than two entries has no slice, and a slice index outside 0..L - 2 names
    none: the action then changes nothing and fails. Threads and lifecycle: see
    AbstractLoopAction.
*/
class SliceMapAction : public AbstractLoopAction
{
public:
    SliceMapAction (SonivoEngine* engine, int targetLoopIndex, int sourceLoopIndex, int sliceIndex);

    bool performAction () override;

private:
    /** Whether the grid has the slice this action plays. */
    bool names (tvnControllableAPI::Parameter* grid) const;

    const int sourceLoopIndex;
    const int sliceIndex;
};
