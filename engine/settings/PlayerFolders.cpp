/*
 * Locates the player's folder under the user's documents, creating it when it is missing.
 */
#include "engine/settings/PlayerFolders.h"

juce::File getPlayerDocumentsFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("SonivoPlayer");
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}
