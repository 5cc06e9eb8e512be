#include "tests/support/ChildRun.h"

namespace sonivo::test
{
bool ChildRun::start (const juce::StringArray& arguments, const juce::String& readyLine)
{
    if (! process.start (arguments, juce::ChildProcess::wantStdOut))
        return false;
    return readyLine.isEmpty() || readUntil (readyLine);
}

bool ChildRun::readUntil (const juce::String& text)
{
    // One byte at a time: a larger read waits until it is filled or the child has ended.
    char byte = 0;
    while (! output.contains (text))
    {
        if (process.readProcessOutput (&byte, 1) != 1)
            return false;
        output += juce::String (&byte, 1);
    }
    return true;
}

void ChildRun::readToEnd()
{
    char byte = 0;
    while (process.readProcessOutput (&byte, 1) == 1)
        output += juce::String (&byte, 1);
}
} // namespace sonivo::test
