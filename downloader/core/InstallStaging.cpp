#include "downloader/core/InstallStaging.h"

#include <cstdio>

InstallStaging::~InstallStaging()
{
    discard();
}

juce::Result InstallStaging::makeFolder (const juce::File& folder)
{
    std::vector<juce::File> missing;
    for (auto f = folder; ! f.exists() && f.getParentDirectory() != f; f = f.getParentDirectory())
        missing.push_back (f);

    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    {
        if (const auto made = it->createDirectory(); made.failed())
            return made;
        madeFolders.push_back (*it);
    }
    return folder.isDirectory() ? juce::Result::ok() : juce::Result::fail ("not a folder");
}

juce::File InstallStaging::addFile (const juce::File& target)
{
    juce::File temporary;
    do
        temporary = target.getSiblingFile (".kestrova-unpacking-"
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                           + ".tmp");
    while (temporary.exists());

    files.push_back ({ temporary, target });
    return temporary;
}

juce::String InstallStaging::commit()
{
    for (size_t i = 0; i < files.size(); ++i)
    {
        // rename() replaces the target (a file or a link, never what a link names) in one step.
        const auto file = files[i];
        if (std::rename (file.temporary.getFullPathName().toRawUTF8(), file.target.getFullPathName().toRawUTF8()) != 0)
        {
            files.erase (files.begin(), files.begin() + (std::ptrdiff_t) i);
            discard();
            return "Error renaming " + file.temporary.getFullPathName().quoted() + " to "
                   + file.target.getFullPathName().quoted();
        }
    }
    files.clear();
    madeFolders.clear();
    return {};
}

void InstallStaging::discard()
{
    for (const auto& file : files)
        file.temporary.deleteFile();
    files.clear();

    // Children before parents; a folder that holds anything (the user's files, or a soundbank
    // renamed into it) stays, as deleting a folder removes only an empty one.
    for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it)
        if (it->isDirectory() && ! it->isSymbolicLink())
            it->deleteFile();
    madeFolders.clear();
}
