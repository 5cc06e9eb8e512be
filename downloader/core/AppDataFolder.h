#pragma once

#include <juce_core/juce_core.h>

/** The downloader's application-data folder: "KestrovaDownloader" in the framework's user
    application-data location (on Linux the XDG configuration folder, "~/.config" by default).
    It holds the settings file, the stored login keys, the "logs" folder, the default
    "soundbanks" folder and the product image cache.

    getAppDataFolder only computes the path. prepareAppDataFolder creates the folder when it is
    missing and makes it owner-only (0700): the log and settings name the user's files, and the
    login keys live beside them. Any thread.
*/
juce::File getAppDataFolder();

/** Creates the folder (with its parents) and restricts it to its owner; false on failure. */
bool prepareAppDataFolder();

/** Restricts a file or folder to its owner (0600 for files, 0700 for folders). */
bool makeOwnerOnly (const juce::File& file);
