#pragma once

#include <juce_core/juce_core.h>

/** The downloader's log file: "Kestrova Downloader.log" in the "logs" folder of the
    application-data folder. Every line starts with the local time of day with milliseconds
    ("13:04:05.007 [App] shutdown") and ends with CR LF; the file is opened, appended and closed
    for each line under the file logger's lock, so lines of different threads never interleave.

    Opening keeps a log larger than maxInitialSize (5 MiB) to its last maxInitialSize bytes,
    starting after the first line break of that tail (the whole file is kept when the tail has
    no line break, or a zero byte comes first), then writes the unprefixed start block.
    Destruction writes "***** end of log *****" as the last line. A message is always one
    line: its control characters are written escaped (escapeControlCharacters).

    Lifecycle: created by the application object and installed as the framework's current
    logger; uninstalled before it is destroyed. Threads: logMessage from any thread.
*/
class AppLogger : public juce::FileLogger
{
public:
    static constexpr juce::int64 maxInitialSize = 5 * 1024 * 1024;

    AppLogger (const juce::File& file, const juce::String& welcomeMessage, juce::int64 maxInitialFileSizeBytes);
    ~AppLogger() override;

    void logMessage (const juce::String& message) override;

    /** The log file of the application-data folder. */
    static juce::File getDefaultFile();

    /** The message as one line: line breaks become "\n" and "\r", every other control
        character (but the tab) and the Unicode line and paragraph separators "\u" and four
        hex digits, so that no text from outside (an entry name, a soundbank title, a product
        name) can start a line of its own in the log. */
    static juce::String escapeControlCharacters (const juce::String& message);

    /** "HH:MM:SS.mmm " for the local time of a moment in milliseconds since the epoch. */
    static juce::String formatTimePrefix (juce::int64 millisecondsSinceEpoch);
};
