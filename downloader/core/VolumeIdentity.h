#pragma once

#include <juce_core/juce_core.h>

/** Which volume a folder is on, for telling whether two folders share their free space.

    The framework names volumes only on macOS and Windows; here a volume is a file system, told
    apart by its device number. A folder that does not exist yet is on the volume of its
    nearest existing parent. Any thread.
*/
juce::String getVolumeIdentity (const juce::File& folder);

/** The folder itself when it exists, else its nearest existing parent (the root at worst). */
juce::File nearestExistingFolder (const juce::File& folder);
