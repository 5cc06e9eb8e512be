#pragma once

#include <juce_core/juce_core.h>

/** Writes categorised diagnostic lines to the standard error stream.

    A line is the category, a tab, the five-character level name, a tab and the message,
    followed by a newline; the stream is flushed after every line. The lower layers of the
    library keep one process-wide logger per category.

    Levels are 1 (trace) to 5 (error); other levels must not be passed.

    Threads: any thread may log. There is no lock: the line and its newline are separate
    writes, so lines logged at the same moment from two threads may interleave at their ends.
*/
class CategoryLogger
{
public:
    enum Level
    {
        trace = 1,
        debug = 2,
        info = 3,
        warn = 4,
        error = 5
    };

    explicit CategoryLogger (const juce::String& category);
    virtual ~CategoryLogger() = default;

    void log (int level, const juce::String& message) const;

    const juce::String& getCategory() const noexcept { return category; }

    /** The five-character name of a level: "TRACE", "DEBUG", "INFO ", "WARN ", "ERROR". */
    static const char* levelName (int level) noexcept;

    /** The line that log() writes, without its newline. */
    juce::String formatLine (int level, const juce::String& message) const;

private:
    const juce::String category;
};
