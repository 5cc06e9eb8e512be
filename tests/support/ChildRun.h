#pragma once

#include <juce_core/juce_core.h>

namespace sonivo::test
{
/** A child program that a test starts (a second program on the same files) and what it has
    printed on its standard output so far.

    Lifecycle: start() once; the child is killed when the object goes while it still runs.
    Threads: the test's thread. */
struct ChildRun
{
    juce::ChildProcess process;
    juce::String output;

    /** Starts the program; with readyLine, reads until the child has printed it. False when it
        did not start or ended before. */
    bool start (const juce::StringArray& arguments, const juce::String& readyLine = {});

    /** Reads until the output holds the text; false when the child ended first. */
    bool readUntil (const juce::String& text);

    /** Reads what the child prints until it has ended. */
    void readToEnd();
};
} // namespace sonivo::test
