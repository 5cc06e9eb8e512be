#pragma once

#include <functional>

namespace sonivo::test
{
/** Runs the JUCE message loop on the calling (message) thread until the predicate holds or
    the time-out passes. Returns the predicate's last value. */
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 5000);

/** Runs the JUCE message loop for the given time. */
void pumpMessagesFor (int milliseconds);
} // namespace sonivo::test
