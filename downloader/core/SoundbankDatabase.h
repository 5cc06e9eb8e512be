#pragma once

#include "downloader/core/ControllerListeners.h"
#include "library/archive/SonivoSoundbankProvider.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class SonivoLibraryDatabase;

/** The downloader's one way to the player's library database: it owns the opened
    SonivoLibraryDatabase and imports soundbank archives into it.

    Locking rule. The library object has no lock of its own, and the downloader reaches it from
    the message thread and from the import, move and uninstall workers. So nothing but this
    class touches the library, and:
    - workers run every library operation through importSoundbank or withLibrary, which hold
      `libraryLock` for the whole operation, so worker operations run one after another;
    - after each such operation the list of installed soundbanks is copied (id, title, archive
      path) and published as an immutable snapshot;
    - the message thread never takes `libraryLock`, so it never waits for a worker: it reads the
      snapshot (getSoundbanks, findInstalledSoundbank), whose pointer swap is guarded by a lock
      held only for that copy of a pointer.
    The one exception is start-up, where the message thread loads the list through withLibrary
    before any worker exists.

    Lifecycle: created by the application object when the database file is writable; destroyed
    by it only after every thread pool that uses it has been stopped and its job has ended.
*/
class SoundbankDatabase
{
public:
    using ImportResult = ::ImportResult;

    /** How an archive is turned into library rows with the import's options; tests slow it
        down or make it fail. */
    using ArchiveLoader = std::function<SoundbankImportResult (const juce::File&, std::atomic<double>&,
                                                               const SoundbankImportOptions&)>;

    /** What the message thread may know of an installed soundbank. */
    struct Entry
    {
        juce::int64 id = 0;
        juce::String title;
        juce::String fullPathName;
    };
    using EntryList = std::vector<Entry>;

    /** Takes the opened library; an empty loader means SonivoSoundbankProvider::loadFromArchive. */
    explicit SoundbankDatabase (std::unique_ptr<SonivoLibraryDatabase> library, ArchiveLoader loader = {});
    ~SoundbankDatabase();

    SoundbankDatabase (const SoundbankDatabase&) = delete;
    SoundbankDatabase& operator= (const SoundbankDatabase&) = delete;

    /** Imports one archive (import thread). The soundbanks installed before under the same
        title or from the same archive path are replaced by it in the import's last
        transaction, handing on the ratings and tags of the samples it still holds
        (SonivoSoundbankProvider), so a failed import keeps what is installed and two
        downloaders importing one archive at once leave one soundbank. Never throws. */
    ImportResult importSoundbank (const juce::File& soundbankFile);

    /** Runs an operation on the library under the library lock (workers; the message thread
        only before any worker exists), then republishes the soundbank snapshot. */
    void withLibrary (const std::function<void (SonivoLibraryDatabase&)>& operation);

    /** The installed soundbanks as last published, in the library's (title) order. Any
        thread; never waits for a worker. */
    std::shared_ptr<const EntryList> getSoundbanks() const;

    /** The first published soundbank whose trimmed title equals the title and whose archive
        is an existing regular file. Any thread; never waits for a worker. */
    std::optional<Entry> findInstalledSoundbank (const juce::String& title) const;

    /** Reloads the list and logs "[SoundbankDatabase] Soundbanks in database:" and one line per
        soundbank, marking archives that are missing or folders " [not available]". Start-up. */
    void loadAndLogSoundbanks();

private:
    void publishSnapshot(); // called with libraryLock held
    ImportResult runImport (const juce::File& soundbankFile);

    std::mutex libraryLock;
    std::unique_ptr<SonivoLibraryDatabase> library; // guarded by libraryLock
    ArchiveLoader loader;

    mutable std::mutex snapshotLock; // guards only the pointer below, never held during work
    std::shared_ptr<const EntryList> snapshot;
};
