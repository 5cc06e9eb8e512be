/*
 * Locates the per-user data folder and uses POSIX chmod to close it to other accounts.
 */
#include "downloader/core/AppDataFolder.h"

#include <sys/stat.h>

juce::File getAppDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("KestrovaDownloader");
}

bool makeOwnerOnly (const juce::File& file)
{
    // Without the execute bit the owner could not enter a folder.
    const auto mode = file.isDirectory() ? S_IRWXU : (S_IRUSR | S_IWUSR);
    return chmod (file.getFullPathName().toRawUTF8(), mode) == 0;
}

bool prepareAppDataFolder()
{
    const auto folder = getAppDataFolder();
    if (! folder.isDirectory() && ! folder.createDirectory())
        return false;
    // Existing folders are narrowed again too.
    return makeOwnerOnly (folder);
}
