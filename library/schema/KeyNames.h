#pragma once

#include <juce_core/juce_core.h>

/** The 25 musical key names stored in the column "key" of "Sample": the twelve major keys
    "C" to "B", the twelve minor keys "c" to "b" (each with its sharps), and " (N/A)" (with a
    leading blank) for a sample without a key. Built anew on every call. */
juce::StringArray getKeyNames();
