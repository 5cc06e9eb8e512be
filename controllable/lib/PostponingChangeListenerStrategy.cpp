/*
 * Sets one atomic flag however many changes arrive; the destructor turns it into a single listener
 * call.
 */
#include "controllable/lib/PostponingChangeListenerStrategy.h"

PostponingChangeListenerStrategy::PostponingChangeListenerStrategy (tvnControllableAPI::Parameter* p)
    : parameter (p)
{
}

PostponingChangeListenerStrategy::~PostponingChangeListenerStrategy()
{
    if (changed.load())
        parameter->notifyListeners (false);
}

void PostponingChangeListenerStrategy::onChange()
{
    changed.store (true);
}
