#pragma once

#include "library/database/LibraryEditQueue.h"
#include "library/database/PendingEdits.h"
#include "library/database/SonivoSampleLibrary.h"
#include "library/filters/LibraryConditionFilters.h"
#include "library/filters/LibraryFacetFilters.h"
#include "library/filters/LibraryFilterFolder.h"
#include "library/items/EmptyItem.h"
#include "library/items/SonivoLibraryRootItem.h"
#include "library/database/LibraryWarmUp.h"
#include "library/schema/LibraryFileCheck.h"
#include "library/schema/LibraryIntegrityCheck.h"
#include "library/schema/LibrarySchema.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/** The sample library kept in the library database file ("SonivoV3Library.db" in the folder
    "SonivoPlayer" of the user's Documents folder): the list of installed soundbanks (ordered
    by title), the top of the browsable item tree with the filter chain that builds it, the
    Vivaro pools, the edits and the import.

    Construction locates the file and checks it first (LibraryFileCheck, run by the given wait
    runner): a file another program holds locked for more than a few seconds, or a damaged
    one, is not opened at all. The library then stays empty, getOpenProblem() tells what was
    found, and nothing touches the file: a damaged file is refused to every connection of the
    process (SQLiteDatabase::refusePath), and a locked one for as long as the lock lasts, so
    that no statement of the process waits out the busy timeout for it (the views of a player
    made meanwhile ask the library at once).

    Damage inside the file (LibraryIntegrityCheck) is looked for before anything is written:
    before the library opens (checkFirst, and whenever the schema must be updated), or on a
    thread of its own while the library is already in use (the player: the check of a large
    library takes a good part of a second), with every write held until it is done (edits,
    imports and removals wait for it). Damage found then is treated as damage found at the
    opening: the file is refused from then on, and the user is told through the problem
    handler.

    Otherwise construction brings every table to its
    current revision (under the progress window "Updating Database", or the given runner),
    removes a stale instrument row, creates the working pool "WorkingPool" when the file has no
    pool, and issues the page-cache pragma. The soundbank list stays empty until
    reloadSoundbankList(), which then starts reading the file's pages into the handles the
    next transactions borrow, on a thread of its own (LibraryWarmUp).

    Edits (ratings, tags, Vivaro pools) never wait for the file: they change what this
    library shows at once (PendingEdits, the pool items) and go to the file through the edit
    queue (LibraryEditQueue), which waits for the other program's writes as long as it takes
    within its limit. An edit that fails is told to the user through the problem handler; one
    that fails because the file is damaged tells of the damage, once. A tag or rating edit
    whose sample's row is gone (its soundbank was downloaded again) is written to the sample
    of the same URL, when the caller gave it, or told as failed.

    Soundbank pointers handed out (getSoundbank, findSoundbankById, findSoundbankByTitle) stay
    valid until the next reloadSoundbankList or deleteSoundbank on the thread that owns the
    content; threads that load samples use createInputStreamForUrl, which keeps nothing.
    getSoundbanks hands out a copy of the list taken under the lock, which holds its soundbanks
    alive: an import or reload on another thread never changes it underneath its caller.

    The filtered content is set up when the options change (getLibraryContent) and read when
    the root's children are first asked for, on the owning thread or, through the root's child
    load, on another thread; updateLibraryContent reads it at once.

    Locking rule: the soundbank list (the array and the path of every listed soundbank) is
    guarded by listLock; every read and write of it takes the lock, and code that works with a
    soundbank beyond that (streams, content updates) copies what it needs under the lock and
    works on the copy. Nothing else is locked: the item tree, the content arrays, the titles,
    the filters and the pool items are used by one thread at a time (the message thread, or
    the import or progress-window thread while the views wait behind a modal window). So
    loader threads may resolve sample URLs and open streams at any time, also during an
    import. The database work of each operation runs in transactions of its own.
*/
class SonivoLibraryDatabase : public SonivoSampleLibrary
{
public:
    /** When the search for damage inside the file runs (see above). */
    enum class DamageCheck
    {
        inBackground, ///< the library is used at once, its writes wait for the check
        checkFirst    ///< the constructor returns once the check is done (through waitRunner)
    };

    SonivoLibraryDatabase();

    /** As above, with the schema update run by runner (tests run it without a window) and the
        file's checks by waitRunner. */
    explicit SonivoLibraryDatabase (const LibrarySchema::UpdateRunner& runner,
                                    const LibraryFileCheck::WaitRunner& waitRunner = LibraryFileCheck::runHere,
                                    DamageCheck damageCheck = DamageCheck::inBackground);

    ~SonivoLibraryDatabase() override;

    // Vivaro pools
    void addToCurrentVivaroPool (SonivoSoundbank* soundbank) override;
    void removeFromCurrentVivaroPool (SonivoSoundbank* soundbank) override;
    bool getCurrentVivaroPoolContains (SonivoSoundbank* soundbank) override;
    juce::ReferenceCountedArray<VivaroPool> getVivaroPools() override;
    bool createVivaroPool (juce::String name, bool makeActive) override;
    bool setVivaroPoolActive (juce::String name) override;
    juce::String getActiveVivaroPoolName() override;
    bool removeVivaroPool (juce::String name) override;
    bool renameVivaroPool (juce::String oldName, juce::String newName) override;
    int getVivaroPoolSampleCount (juce::String name) override;
    int getCurrentVivaroPoolSampleCount() override;
    juce::StringArray getRandomReplacementSample (juce::StringArray urls, juce::Array<bool> wideFlags,
                                                  juce::StringArray& families) override;

    // List, content and lookups
    void reloadSoundbankList() override;
    UserbankFolder::Ptr getUserbankFolder() override;
    void updateLibraryContent() override;
    void getLibraryContent() override;
    SonivoLibraryItem::Ptr getRootItem() override;
    SonivoLibraryItem::Ptr getItemForUrl (juce::String url) override;
    SonivoLibraryItem::Ptr findTreeItemForUrl (juce::String url, juce::int64 sampleId) override;
    std::unique_ptr<LibraryTreeSearch> searchTree (juce::String url, juce::int64 sampleId) override;
    SonivoLibraryItem::Ptr createSampleItemForUrl (juce::String url) override;
    const juce::StringArray& getContentTitles() override;
    int getNumSoundbanks() override;
    SonivoSoundbank* getSoundbank (int index) override;
    juce::ReferenceCountedArray<SonivoSoundbank> getSoundbanks() override;
    SonivoSoundbank* findSoundbankById (juce::int64 id) override;
    SonivoSoundbank* findSoundbankByTitle (juce::String title) override;

    // Edits
    void optimize() override;
    juce::String deleteSoundbank (juce::Array<juce::int64> ids, bool deleteFiles) override;
    void setSampleTags (juce::Array<juce::int64> sampleIds, juce::String tagText,
                        juce::StringArray sampleUrls = {}) override;
    juce::String getSampleTags (juce::int64 sampleId) override;
    void setSampleRating (juce::Array<juce::int64> sampleIds, int rating, juce::StringArray sampleUrls = {}) override;
    int getSampleRating (juce::int64 sampleId) override;
    juce::String resolveUserbankUrl (juce::StringArray urls, juce::Array<int>& loopIndices) override;
    AddSoundbankResult addSoundbank (juce::File archive, std::atomic<double>& progress) override;

    bool hasVivaroPool (juce::String name);

    /** What the checks of the file found: usable, or locked or damaged (then the library is
        empty, or stops writing, and its file stays untouched). Damage found by the check in
        the background shows here once it is found. */
    LibraryFileCheck::Result getOpenProblem() const;

    /** Waits until the search for damage inside the file is done and returns getOpenProblem().
        Writers call it first; any thread. */
    LibraryFileCheck::Result waitForFileCheck();

    /** How the library tells the user of a problem found while it is in use: an edit that could
        not be saved, damage found in the file. Called on any thread, with a title and a text
        for a message. Problems found before a handler is set are handed to it when it is set. */
    using ProblemHandler = std::function<void (const juce::String& title, const juce::String& text)>;
    void setProblemHandler (ProblemHandler handler);

    /** Waits until every edit made so far is in the file, or given up; false when the time
        ran out first (a negative time waits without a limit). For tests and for code that
        reads the file itself. */
    bool waitForEdits (int timeoutMs = -1);

    /** Whether the file's pages are still being read into the handles the next transactions
        borrow (started when the library opens). */
    bool isWarmingUp() const { return warmUp.isRunning(); }
    void libraryChanged();
    VivaroPool::Ptr getCurrentVivaroPool();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The name of the working pool. */
    static const char* const workingPoolName;

protected:
    juce::String getArchivePathForTitle (const juce::String& title) override;

private:
    struct FilterChain
    {
        juce::Array<LibraryFilter*> filters;
        int conditionCount = 0;
        int nameCount = 0;
        /** Every selected name gave a condition filter. */
        bool onlyConditions() const { return conditionCount == nameCount; }
    };

    struct InstalledArchive
    {
        juce::int64 id = -1; ///< -1: no installed soundbank has the archive's file name
        juce::String fullPathName;
    };

    void ensureWorkingPool();
    bool isFileUsable() const;
    /** The check in the background found the file sound or damaged (its thread). */
    void fileChecked (const LibraryFileCheck::Result& verdict);
    /** Refuses the file and tells the user of the damage, once; any thread. */
    void tellDamage (const juce::String& reason);
    void tellProblem (const juce::String& title, const juce::String& text);
    void editFailed (const LibraryEditQueue::Failure& failure);

    enum class EditKind
    {
        rating,
        tags,
        pool
    };
    /** Queues the edit; once it is done, pending forgets it and the message thread hears of it
        (editLanded). */
    void postEdit (EditKind kind, const juce::String& description, juce::uint64 pendingNumber,
                   std::function<juce::String (SQLiteTransaction&)> write);
    /** Message thread: an edit of that kind is done; refreshes what showed the file. */
    void editLanded (EditKind kind);
    /** The pools as shown: names, active flags and members, one line each. */
    juce::StringArray describePools();
    /** The installed soundbank whose stored archive has the file name of archive, by title. */
    static InstalledArchive findInstalledArchive (SQLiteTransaction& transaction, const juce::File& archive);
    /** Stores a new archive path, through the listed soundbank when the list holds it. */
    void storeArchivePath (juce::int64 id, const juce::String& path);
    class ContentLoad;

    FilterChain buildFilterChain (const juce::StringArray& activeNames);
    /** Sets up the content of the active filters: the unfiltered top items at once, or the
        filtered top level as the root's pending content; no change message. */
    void prepareContent();
    /** The available soundbanks, and the number installed, taken under one lock. */
    juce::ReferenceCountedArray<SonivoSoundbank> copyAvailableSoundbanks (int& numInstalled);
    void dropSoundbanks (juce::ReferenceCountedArray<SonivoSoundbank>& list);

    // Pool item operations
    VivaroPool* findPool (const juce::String& name);
    VivaroPool* createPool (const juce::String& name);
    int getSampleCount (const juce::String& name);
    static bool poolContains (VivaroPool& pool, const juce::String& title);

    FilterQuery contentQuery;
    juce::uint32 contentGeneration = 0; // raised by every prepareContent
    juce::CriticalSection listLock;
    juce::ReferenceCountedArray<SonivoSoundbank> soundbanks;
    SonivoLibraryItem::Array rootChildren;
    SonivoLibraryItem::Array unfilteredTopItems;
    juce::ReferenceCountedObjectPtr<SonivoLibraryRootItem> rootItem;
    UserbankFolder::Ptr userbankFolder;
    juce::ReferenceCountedObjectPtr<VivaroPoolRootItem> vivaroPoolRoot;
    juce::ReferenceCountedObjectPtr<EmptyItem> emptyItem;
    juce::StringArray contentTitles;

    LibraryFilterBpm filterBpm;
    LibraryFilterKey filterKey;
    LibraryFilterSoundbank filterSoundbank;
    LibraryFilterParentFolder filterParentFolder;
    LibraryFilterInstrFamily filterInstrFamily;
    LibraryFilterInstrName filterInstrName;
    LibraryFilterConstrKit filterConstrKit;
    LibraryFilterGenre filterGenre;
    LibraryFilterFolder filterFolder;
    LibraryFilterFavorites filterFavorites;
    LibraryFilterTags filterTags;
    LibraryFilterSampleType filterSampleType;
    LibraryFilterContainsSample filterContainsSample;
    LibraryFilterSearch filterSearch;

    LibrarySchema schema;
    juce::File file;
    mutable std::mutex stateLock; // guards fileState, checkDone and problemHandler
    std::condition_variable checkDoneChanged;
    LibraryFileCheck::Result fileState;
    bool checkDone = true;
    bool damageTold = false;
    ProblemHandler problemHandler;
    std::vector<std::pair<juce::String, juce::String>> untold; // told before a handler was set

    PendingEdits pending;
    int poolEditsWaiting = 0; // message thread
    /** Reaches the library from posted calls; emptied first by the destructor. */
    std::shared_ptr<std::atomic<SonivoLibraryDatabase*>> alive;
    LibraryEditQueue edits;         // after what its callbacks use: written out before they go
    LibraryIntegrityCheck::Runner integrityCheck;
    LibraryWarmUp warmUp; // last: stopped before anything else goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonivoLibraryDatabase)
};
