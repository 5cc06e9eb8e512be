/*
 * Turns the API key and token into two lines of text and back. store writes them to a sibling file
 * ending in ".tmp", then renames that onto the real one. load reads only the real one, so
 * half-written text is never taken for keys.
 */
#include "downloader/core/CredentialStore.h"

#include "downloader/core/AppDataFolder.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

CredentialStore::CredentialStore (juce::File f) : file (std::move (f)) {}

Api::ApiKeys CredentialStore::load() const
{
    if (! file.existsAsFile())
        return {};

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    if (lines.size() < 2)
        return {};
    return { lines[0].trim(), lines[1].trim() };
}

juce::File CredentialStore::getTemporaryFile() const
{
    return file.getSiblingFile (file.getFileName() + ".tmp");
}

void CredentialStore::removeInterruptedStore() const
{
    getTemporaryFile().deleteFile();
}

bool CredentialStore::store (const Api::ApiKeys& keys) const
{
    if (keys.apiKey.isEmpty() && keys.apiToken.isEmpty())
        return ! file.exists() || file.deleteFile();

    if (! file.getParentDirectory().createDirectory())
        return false;

    // Created owner-only from the start, so the keys are never readable by others, not even
    // for the moment between writing and renaming.
    const auto temporary = getTemporaryFile();
    // O_EXCL refuses a name that already exists, so a leftover from an interrupted store has to go
    // first.
    temporary.deleteFile();
    const int descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                   0600);
    if (descriptor < 0)
        return false;

    const auto text = (keys.apiKey + "\n" + keys.apiToken + "\n").toStdString();
    // A short write counts as failure. fsync and close stand to the left of && so that they run
    // even after a failed step and the descriptor is closed either way.
    bool written = ::write (descriptor, text.data(), text.size()) == (ssize_t) text.size();
    written = ::fsync (descriptor) == 0 && written;
    written = ::close (descriptor) == 0 && written;

    if (! written || std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}
