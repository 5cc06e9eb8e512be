#pragma once

#include <juce_core/juce_core.h>

/** The player's version text for display: major, minor and patch number joined by "." and
    the build suffix "-x64". A new string on every call. */
juce::String getVersionString();
