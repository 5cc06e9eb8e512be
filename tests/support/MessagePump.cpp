/*
 * Runs the JUCE dispatch loop in short slices and checks a predicate between them.
 */
#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>

namespace sonivo::test
{
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        // With a time-out of 0 the predicate is checked twice and this loop dispatches nothing.
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace sonivo::test
