#pragma once

#include <juce_core/juce_core.h>

/** The folder "SonivoPlayer" inside the user's documents folder, created when missing (a
    failure to create it is not reported; the path is returned all the same). Any thread. */
juce::File getPlayerDocumentsFolder();
