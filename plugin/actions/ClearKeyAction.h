#pragma once

#include "plugin/actions/AbstractLoopAction.h"

/** Empties a key: the loop gets the values of a freshly built loop, loses its solo and mute
    bits and stops. Built by the loops view's "Clear" commands and by MoveLoopAction for its
    source. Threads and lifecycle: see AbstractLoopAction. */
class ClearKeyAction : public AbstractLoopAction
{
public:
    ClearKeyAction (SonivoEngine* engine, int loopIndex);

    bool performAction () override;
};
