/*
 * Builds the text "3.7.0-x64" from the constants below, so a new release means changing only their
 * values.
 */
#include "library/schema/VersionString.h"

namespace
{
constexpr int versionMajor = 3;
constexpr int versionMinor = 7;
constexpr int versionPatch = 0;
constexpr const char* buildSuffix = "-x64";
} // namespace

juce::String getVersionString()
{
    return juce::String (versionMajor) + "." + juce::String (versionMinor) + "." + juce::String (versionPatch)
           + buildSuffix;
}
