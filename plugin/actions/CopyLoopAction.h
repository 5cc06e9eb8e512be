#pragma once

#include "plugin/actions/AbstractLoopAction.h"

/** Copies another loop's values, its sample included, into the loop, makes the loop the
    edited one and gives it the source's mute and solo (solo stays exclusive, so a soloed
    source loses its solo to the copy). Built when a loop is dragged onto other keys with
    copying. A source index outside the loops fails the perform, changing nothing.
    Threads and lifecycle: see AbstractLoopAction. */
class CopyLoopAction : public AbstractLoopAction
{
public:
    CopyLoopAction (SonivoEngine* engine, int targetLoopIndex,
                    tvnControllableAPI::Parameter* editLoopIndexParameter, int sourceLoopIndex);

    bool canPerform () override;
    bool performAction () override;

protected:
    tvnControllableAPI::Parameter* const editLoopIndexParameter;
    const int sourceLoopIndex;
};
