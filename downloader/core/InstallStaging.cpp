#include "downloader/core/InstallStaging.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
    // A second entry of the same target replaces the first, as its rename would.
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it->target == target)
        {
            it->temporary.deleteFile();
            files.erase (it);
            break;
        }

    const auto temporary = makeWorkFile (target);
    files.push_back ({ temporary, target, {} });
    return temporary;
}

juce::File InstallStaging::makeWorkFile (const juce::File& target)
{
    juce::File file;
    do
        file = target.getSiblingFile (workFilePrefix
                                      + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                      + workFileSuffix);
    while (file.exists() || file.isSymbolicLink());
    return file;
}

juce::String InstallStaging::checkFinalName (const juce::File& target)
{
    const auto name = target.getFileName();
    const auto folder = target.getParentDirectory().getFullPathName();
    const auto nameMax = ::pathconf (folder.toRawUTF8(), _PC_NAME_MAX);
    const auto pathMax = ::pathconf (folder.toRawUTF8(), _PC_PATH_MAX);
    if (name.getNumBytesAsUTF8() > (size_t) (nameMax > 0 ? nameMax : 255))
        return "Error renaming to " + target.getFullPathName().quoted()
               + ": the name is longer than the file system allows";
    if (target.getFullPathName().getNumBytesAsUTF8() >= (size_t) (pathMax > 0 ? pathMax : 4096))
        return "Error renaming to " + target.getFullPathName().quoted()
               + ": the path is longer than the file system allows";
    return {};
}

juce::String InstallStaging::commit()
{
    // Nothing is renamed before every final name is known to fit.
    for (const auto& file : files)
        if (auto problem = checkFinalName (file.target); problem.isNotEmpty())
            return fail (problem);

    // Each file that will be replaced keeps a second name beside it until the commit is over,
    // so that a failure can put it back.
    for (auto& file : files)
        if (file.target.existsAsFile() || file.target.isSymbolicLink())
        {
            file.kept = makeWorkFile (file.target);
            if (! keepCopy (file.target, file.kept))
            {
                file.kept = juce::File();
                return fail ("Error keeping " + file.target.getFullPathName().quoted() + " while it is replaced");
            }
        }

    for (size_t i = 0; i < files.size(); ++i)
    {
        // rename() replaces the target (a file or a link, never what a link names) in one step.
        const auto& file = files[i];
        if (std::rename (file.temporary.getFullPathName().toRawUTF8(), file.target.getFullPathName().toRawUTF8()) != 0)
        {
            const auto error = "Error renaming " + file.temporary.getFullPathName().quoted() + " to "
                               + file.target.getFullPathName().quoted() + ": " + juce::String (std::strerror (errno));
            return fail (error + putBack (i));
        }
    }

    for (const auto& file : files)
        if (file.kept != juce::File())
            file.kept.deleteFile();
    files.clear();
    madeFolders.clear();
    return {};
}

bool InstallStaging::keepCopy (const juce::File& target, const juce::File& kept)
{
    // A second link to the same data costs neither time nor space; where the file system has
    // no hard links, a copy (or a copy of the symbolic link) does the same.
    const auto from = target.getFullPathName().toRawUTF8();
    if (::linkat (AT_FDCWD, from, AT_FDCWD, kept.getFullPathName().toRawUTF8(), 0) == 0)
        return true;
    if (target.isSymbolicLink())
        return kept.createSymbolicLink (target.getLinkedTarget(), false);
    return target.copyFileTo (kept);
}

juce::String InstallStaging::putBack (size_t renamed)
{
    juce::String problems;
    for (auto i = renamed; i-- > 0;)
    {
        const auto& file = files[i];
        const bool restored = file.kept != juce::File()
                                  ? std::rename (file.kept.getFullPathName().toRawUTF8(),
                                                 file.target.getFullPathName().toRawUTF8())
                                        == 0
                                  : file.target.deleteFile();
        if (! restored)
            problems << "; " << file.target.getFullPathName().quoted() << " could not be put back";
    }
    // Those put back are no work files any more; the others go with the discard.
    for (size_t i = 0; i < renamed; ++i)
        files[i].kept = juce::File();
    return problems;
}

juce::String InstallStaging::fail (const juce::String& error)
{
    discard();
    return error;
}

void InstallStaging::discard()
{
    for (const auto& file : files)
    {
        file.temporary.deleteFile();
        if (file.kept != juce::File())
            file.kept.deleteFile();
    }
    files.clear();

    // Children before parents; a folder that holds anything (the user's files, or a soundbank
    // renamed into it) stays, as deleting a folder removes only an empty one.
    for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it)
        if (it->isDirectory() && ! it->isSymbolicLink())
            it->deleteFile();
    madeFolders.clear();
}
