#pragma once

#include "library/database/SonivoSampleLibrary.h"
#include "library/filters/LibraryConditionFilters.h"
#include "library/filters/LibraryFacetFilters.h"
#include "library/filters/LibraryFilterFolder.h"
#include "library/items/EmptyItem.h"
#include "library/items/SonivoLibraryRootItem.h"
#include "library/database/LibraryWarmUp.h"
#include "library/schema/LibraryFileCheck.h"
#include "library/schema/LibrarySchema.h"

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
    made meanwhile ask the library at once). Otherwise construction brings every table to its
    current revision (under the progress window "Updating Database", or the given runner),
    removes a stale instrument row, creates the working pool "WorkingPool" when the file has no
    pool, and issues the page-cache pragma. The soundbank list stays empty until
    reloadSoundbankList(), which then starts reading the file's pages into the handles the
    next transactions borrow, on a thread of its own (LibraryWarmUp).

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
    SonivoLibraryDatabase();

    /** As above, with the schema update run by runner (tests run it without a window) and the
        file's check by waitRunner. */
    explicit SonivoLibraryDatabase (const LibrarySchema::UpdateRunner& runner,
                                    const LibraryFileCheck::WaitRunner& waitRunner = LibraryFileCheck::runHere);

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
    void setSampleTags (juce::Array<juce::int64> sampleIds, juce::String tagText) override;
    juce::String getSampleTags (juce::int64 sampleId) override;
    void setSampleRating (juce::Array<juce::int64> sampleIds, int rating) override;
    int getSampleRating (juce::int64 sampleId) override;
    juce::String resolveUserbankUrl (juce::StringArray urls, juce::Array<int>& loopIndices) override;
    AddSoundbankResult addSoundbank (juce::File archive, std::atomic<double>& progress) override;

    bool hasVivaroPool (juce::String name);

    /** What the check of the file found when the library was opened: usable, or locked or
        damaged (then the library is empty and its file untouched). */
    const LibraryFileCheck::Result& getOpenProblem() const noexcept { return fileState; }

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
    /** The installed soundbank whose stored archive has the file name of archive, by title. */
    InstalledArchive findInstalledArchive (const juce::File& archive);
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
    static bool poolAdd (VivaroPool& pool, const juce::String& title);
    static bool poolRemove (VivaroPool& pool, const juce::String& title);
    static void poolRemoveAll (VivaroPool& pool);
    static void poolCopyTo (VivaroPool& pool, VivaroPool& target);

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
    LibraryFileCheck::Result fileState;
    LibraryWarmUp warmUp; // last: stopped before anything else goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonivoLibraryDatabase)
};
