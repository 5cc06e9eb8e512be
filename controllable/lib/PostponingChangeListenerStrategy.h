#pragma once

#include "controllable/api/Parameter.h"

#include <atomic>

/** A strategy that only remembers that a change happened; when it is destroyed after seeing
    at least one change, it reports the parameter once (notifyListeners).

    Lifecycle: installed by a ScopedChangePostponer for the duration of a batch of edits; it
    holds a counted reference to its parameter until it is destroyed.
    Threads: onChange may run on any thread that writes a value; the report is made on the
    thread that destroys the strategy.
*/
class PostponingChangeListenerStrategy : public tvnControllableAPI::ChangeListenerStrategy
{
public:
    explicit PostponingChangeListenerStrategy (tvnControllableAPI::Parameter* parameter);
    ~PostponingChangeListenerStrategy() override;

    void onChange() override;

private:
    tvnControllableAPI::Parameter::Ptr parameter;
    std::atomic<bool> changed { false };
};
