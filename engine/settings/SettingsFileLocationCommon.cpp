/*
 * Builds the settings-file options that the platform sources share, and derives the previous
 * location from the same options.
 */
#include "engine/settings/SettingsFileLocation.h"

namespace SettingsFileLocation
{
juce::PropertiesFile::Options makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Sonivo Player V3";
    options.filenameSuffix = "xml";
    options.folderName = "kestrova";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File getPreviousFile()
{
    auto options = makeOptions();
    // JUCE reads this sub-folder on macOS only; on other platforms the result is the same default
    // file as with unchanged options.
    options.osxLibrarySubFolder = "Preferences";
    return options.getDefaultFile();
}
} // namespace SettingsFileLocation
