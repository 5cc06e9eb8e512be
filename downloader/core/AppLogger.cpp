#include "downloader/core/AppLogger.h"

#include "downloader/core/AppDataFolder.h"

AppLogger::AppLogger (const juce::File& file, const juce::String& welcomeMessage, juce::int64 maxInitialFileSizeBytes)
    : juce::FileLogger (file, welcomeMessage, maxInitialFileSizeBytes)
{
}

AppLogger::~AppLogger()
{
    logMessage ("***** end of log *****");
}

void AppLogger::logMessage (const juce::String& message)
{
    juce::FileLogger::logMessage (formatTimePrefix (juce::Time::currentTimeMillis()) + message);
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
