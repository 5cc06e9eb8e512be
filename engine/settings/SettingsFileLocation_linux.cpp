// Linux: the settings file lives in the XDG config folder, the user's application-data folder.

#include "engine/settings/SettingsFileLocation.h"

namespace SettingsFileLocation
{
juce::File getCurrentFile()
{
    const auto options = makeOptions();
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (options.folderName)
        .getChildFile (options.applicationName + "." + options.filenameSuffix);
}
} // namespace SettingsFileLocation
