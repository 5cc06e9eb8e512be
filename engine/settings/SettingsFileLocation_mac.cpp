// macOS: the framework's own place with the library sub-folder "Application Support".

#include "engine/settings/SettingsFileLocation.h"

namespace SettingsFileLocation
{
juce::File getCurrentFile()
{
    return makeOptions().getDefaultFile();
}
} // namespace SettingsFileLocation
