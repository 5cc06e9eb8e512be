#pragma once

#include <juce_core/juce_core.h>

/** Where the library database lies: "SonivoV3Library.db" in the folder "SonivoPlayer" of the
    user's Documents folder, shared by the player and the downloader. */
namespace LibraryDatabaseFile
{
juce::File getLocation();

/** Creates the folder when it is missing (with its parents) and makes the file the default
    database of every later transaction of the process. Returns the file. */
juce::File locate();
} // namespace LibraryDatabaseFile
