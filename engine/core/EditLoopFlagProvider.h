#pragma once

#include "controllable/handle/ParameterHandles.h"
#include "controllable/lib/DynamicValueProvider.h"
#include "controllable/lib/ForwardingChangeListener.h"

#include <memory>

/** Computes a loop's edit flag ("loopN.edit") from "editLoopIndex": true exactly when the
    index names this loop. Writing true makes the loop the edit loop; false is refused (-1),
    since some loop is always being edited. Every change of the edit loop is reported to the
    flag's listeners.

    Lifecycle: owned by the flag's dynamic value; owns the forwarding listener on
    "editLoopIndex" and disconnects it on destruction.
    Threads: message thread.
*/
class EditLoopFlagProvider : public tvnControllableLib::DynamicValueProvider<bool>
{
public:
    EditLoopFlagProvider (tvnControllableAPI::Parameter* editLoopIndex, int loopIndex,
                          tvnControllableAPI::Parameter* flag);
    ~EditLoopFlagProvider () override;

    int getValue (tvnControllableAPI::ParameterValue* asking, bool& out) override;
    int setValue (tvnControllableAPI::ParameterValue* asking, bool value) override;

private:
    tvnControllableHandle::IntParameterHandle editLoopIndex;
    const int loopIndex;
    std::unique_ptr<tvnControllableLib::ForwardingChangeListener> listener;
};
