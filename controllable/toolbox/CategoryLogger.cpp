#include "controllable/toolbox/CategoryLogger.h"

#include <cstdio>

CategoryLogger::CategoryLogger (const juce::String& categoryName) : category (categoryName)
{
}

const char* CategoryLogger::levelName (int level) noexcept
{
    // Every name is five characters wide so that the message column lines up.
    static const char* const names[] = { "TRACE", "DEBUG", "INFO ", "WARN ", "ERROR" };
    jassert (level >= trace && level <= error);
    return names[juce::jlimit (1, 5, level) - 1];
}

juce::String CategoryLogger::formatLine (int level, const juce::String& message) const
{
    return category + "\t" + levelName (level) + "\t" + message;
}

void CategoryLogger::log (int level, const juce::String& message) const
{
    // Write errors on stderr are deliberately ignored: there is nowhere left to report them.
    std::fputs (formatLine (level, message).toRawUTF8(), stderr);
    std::fputs ("\n", stderr);
    std::fflush (stderr);
}
