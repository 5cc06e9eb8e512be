#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the settings file lies on this platform. Each platform has its own source file. */
namespace SettingsFileLocation
{
/** The options of the settings file: "Sonivo Player V3" with the suffix "xml" in the folder
    "kestrova", saved 3000 ms after the last change, as XML, without an inter-process lock. */
juce::PropertiesFile::Options makeOptions();

/** The file in use: in the user's application-support folder (on Linux the XDG config
    folder). */
juce::File getCurrentFile();

/** Where earlier versions kept the file (macOS: Library/Preferences; elsewhere the
    framework's default place). */
juce::File getPreviousFile();
} // namespace SettingsFileLocation
