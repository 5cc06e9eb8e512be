/*
 * Names soundbank archive files, reads titles from their property list and finds installed
 * soundbanks by title. The readers open the archive anew on each call and keep nothing.
 */
#include "downloader/core/SoundbankFileHelpers.h"

#include "library/archive/SonivoSoundbankProvider.h"
#include "library/archive/VXFileArchiveReader.h"
#include "library/database/SonivoLibraryDatabase.h"

#include <memory>

juce::String getSoundbankFileExtension()
{
    return ".sonivo";
}

bool hasSoundbankFileExtension (const juce::File& file)
{
    // Looks anywhere in the name, case-sensitively, so "Piano.sonivo.zip" counts as well as
    // "Piano.sonivo".
    return file.getFileName().contains (getSoundbankFileExtension());
}

juce::File withSoundbankFileExtension (const juce::File& file)
{
    if (hasSoundbankFileExtension (file))
        return file;

    // The marker goes before the last extension: "Piano.zip" becomes "Piano.sonivo.zip", and
    // "Piano" becomes "Piano.sonivo".
    return file.getSiblingFile (file.getFileNameWithoutExtension() + getSoundbankFileExtension()
                                + file.getFileExtension());
}

juce::String readSoundbankTitle (const juce::File& archive)
{
    juce::String problem;
    return readSoundbankTitle (archive, problem);
}

juce::String readSoundbankTitle (const juce::File& archive, juce::String& problem)
{
    const VXArchive::VXFileArchiveReader reader (archive);
    auto metadata = SonivoSoundbankProvider::readInfoPlist (reader);
    // Carries only the reader's error; a missing dict or title gives an empty title without adding
    // a text here.
    problem = metadata.error;
    const auto root = std::move (metadata.root);
    if (root == nullptr)
        return {};

    const auto* dict = root->getChildByName ("dict");
    if (dict == nullptr)
        return {};

    const int numChildren = dict->getNumChildElements();
    // Keys and values alternate in a property list's dict, so keys sit at even positions. Anything
    // else there ends the search.
    for (int position = 0; position < numChildren; position += 2)
    {
        const auto* key = dict->getChildElement (position);
        if (! key->hasTagName ("key"))
            return {};

        if (key->getAllSubText() == "title")
        {
            const auto* value = dict->getChildElement (position + 1);
            // A key at the very end has no value element, which gives an empty title.
            return value != nullptr ? value->getAllSubText() : juce::String();
        }
    }
    return {};
}

bool isReadableSoundbankArchive (const juce::File& archive)
{
    const VXArchive::VXFileArchiveReader reader (archive);
    return SonivoSoundbankProvider::readInfoPlist (reader).root != nullptr;
}

bool isAvailableArchive (const juce::String& fullPathName)
{
    if (! juce::File::isAbsolutePath (fullPathName))
        return false;
    const juce::File file (fullPathName);
    return file.existsAsFile();
}

// Only the stored title is trimmed, so the caller passes one without outer spaces.
SonivoSoundbank* findInstalledSoundbank (SonivoLibraryDatabase& library, const juce::String& title)
{
    for (auto* soundbank : library.getSoundbanks())
        if (soundbank != nullptr && soundbank->getTitle().trim() == title
            && isAvailableArchive (soundbank->getFullPathName()))
            return soundbank;
    return nullptr;
}
