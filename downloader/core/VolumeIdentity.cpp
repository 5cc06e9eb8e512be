/*
 * Tells file systems apart by device number, looking upwards from folders that do not exist yet.
 */
#include "downloader/core/VolumeIdentity.h"

#include <sys/stat.h>

juce::File nearestExistingFolder (const juce::File& folder)
{
    auto existing = folder;
    // The root is its own parent, which ends the climb.
    while (!existing.isDirectory () && existing.getParentDirectory () != existing)
        existing = existing.getParentDirectory ();
    return existing;
}

juce::String getVolumeIdentity (const juce::File& folder)
{
    struct stat info = {};
    if (stat (nearestExistingFolder (folder).getFullPathName ().toRawUTF8 (), &info) != 0)
        return {};
    return juce::String ((juce::int64)info.st_dev);
}
