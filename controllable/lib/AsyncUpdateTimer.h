#pragma once

#include "controllable/api/ParameterType.h"

#include <juce_events/juce_events.h>

namespace tvnControllableLib
{
/** The timer that drains a parameter type's change FIFO on the message thread, every 20 ms.

    Lifecycle: created by the type's first startAsyncUpdates and deleted by the matching last
    stopAsyncUpdates. Threads: message thread.
*/
class AsyncUpdateTimer : public juce::Timer
{
public:
    static constexpr int periodMs = 20;

    explicit AsyncUpdateTimer (tvnControllableAPI::ParameterType& typeToServe) : type (typeToServe) {}
    ~AsyncUpdateTimer() override { stopTimer(); }

    void timerCallback() override { type.deliverPendingChanges(); }

private:
    tvnControllableAPI::ParameterType& type;
};
} // namespace tvnControllableLib
