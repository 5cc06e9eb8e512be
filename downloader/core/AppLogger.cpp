#include "downloader/core/AppLogger.h"

#include "controllable/toolbox/SaveLeftovers.h"
#include "downloader/core/AppDataFolder.h"

#include <algorithm>
#include <limits>

namespace
{
/** Keeps the last maxBytes of the file, from the first line break in them on; the whole file
    stays when that tail holds no line break or a zero byte comes first. The framework's own
    trimming reads the tail one byte per system call, which takes seconds on a 5 MiB tail
    without a line break; this reads it in one go and then hands the framework a file that
    needs no trimming. */
const juce::File& trimToTail (const juce::File& file, juce::int64 maxBytes)
{
    // A trimming killed before its end left its work file beside the log for good.
    SaveLeftovers::removeFor (file);
    if (maxBytes <= 0)
    {
        file.deleteFile();
        return file;
    }

    const auto size = file.getSize();
    if (size <= maxBytes)
        return file;

    juce::MemoryBlock tail;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk() || ! in.setPosition (size - maxBytes))
            return file;
        in.readIntoMemoryBlock (tail);
    }

    const auto* bytes = static_cast<const char*> (tail.getData());
    const auto* end = bytes + tail.getSize();
    const auto* lineBreak = std::find_if (bytes, end, [] (char c) { return c == 0 || c == '\n' || c == '\r'; });
    if (lineBreak == end || *lineBreak == 0)
        return file;

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (lineBreak, (size_t) (end - lineBreak)))
            return file;
    }
    temporary.overwriteTargetFileWithTemporary();
    return file;
}
} // namespace

AppLogger::AppLogger (const juce::File& file, const juce::String& welcomeMessage, juce::int64 maxInitialFileSizeBytes)
    : juce::FileLogger (trimToTail (file, maxInitialFileSizeBytes), welcomeMessage,
                        std::numeric_limits<juce::int64>::max())
{
}

AppLogger::~AppLogger()
{
    logMessage ("***** end of log *****");
}

void AppLogger::logMessage (const juce::String& message)
{
    juce::FileLogger::logMessage (formatTimePrefix (juce::Time::currentTimeMillis()) + escapeControlCharacters (message));
}

juce::String AppLogger::escapeControlCharacters (const juce::String& message)
{
    const auto needsEscape = [] (juce::juce_wchar c)
    { return (c < 0x20 && c != '\t') || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029; };

    bool any = false;
    for (const auto c : message)
        any = any || needsEscape (c);
    if (! any)
        return message;

    juce::String escaped;
    for (const auto c : message)
    {
        if (c == '\n')
            escaped << "\\n";
        else if (c == '\r')
            escaped << "\\r";
        else if (needsEscape (c))
            escaped << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        else
            escaped << c;
    }
    return escaped;
}

juce::File AppLogger::getDefaultFile()
{
    return getAppDataFolder().getChildFile ("logs").getChildFile ("Kestrova Downloader.log");
}

juce::String AppLogger::formatTimePrefix (juce::int64 millisecondsSinceEpoch)
{
    const juce::Time time (millisecondsSinceEpoch);
    return time.formatted ("%H:%M:%S.") + juce::String (time.getMilliseconds()).paddedLeft ('0', 3) + " ";
}
