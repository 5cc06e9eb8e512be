#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kestrova::test
{
/** Writes soundbank packages as the server delivers them, with libarchive's writer. */
struct PackageEntry
{
    enum Type
    {
        file,
        folder,
        symlink,
        hardlink
    };

    juce::String path;
    juce::MemoryBlock data = {}; ///< file entries
    Type type = file;
    juce::String linkTarget = {}; ///< symlink and hardlink entries
};

enum class PackageFormat
{
    tar,
    zip,
    tarGz
};

juce::String toString (PackageFormat format);

/** Writes the entries in order; false when libarchive refused something. */
bool writePackage (const juce::File& file, PackageFormat format, const std::vector<PackageEntry>& entries);

juce::MemoryBlock readBytes (const juce::File& file);
juce::String sha256 (const juce::MemoryBlock& bytes);
} // namespace kestrova::test
