#pragma once

#include "downloader/webclient/Api.h"

#include <juce_core/juce_core.h>

/** Keeps the API key and token of a "Stay logged in" login between runs, in a file of their
    own that only the user can read (0600), apart from the settings file and the log, which
    users attach to bug reports and copy into backups. The password is never stored.

    The file is plain text: two lines, key then token. It is not encrypted: a key kept beside
    the data would protect nothing. Any program running as the same user can read it.

    Writing goes through a temporary file in the same folder, restricted before the keys are
    written, then renamed over the old file, so a crash leaves either the old or the new keys.
    Storing empty keys deletes the file. A missing or unreadable file reads as empty keys, which
    makes the next start show the login form.

    Threads: message thread only (the login controller and start-up).
*/
class CredentialStore
{
public:
    explicit CredentialStore (juce::File file);

    Api::ApiKeys load() const;

    /** Writes the keys, or deletes the file when both are empty. False when that failed. */
    bool store (const Api::ApiKeys& keys) const;

    /** Deletes the temporary file that a store killed before its rename left, keys and all. */
    void removeInterruptedStore() const;

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File getTemporaryFile() const;

    juce::File file;
};
