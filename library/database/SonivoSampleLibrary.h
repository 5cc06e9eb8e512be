#pragma once

#include "library/database/LibraryTreeSearch.h"
#include "library/filters/LibraryFilterOptions.h"
#include "library/items/SonivoLibraryItem.h"
#include "library/items/SonivoSoundbank.h"
#include "library/items/UserbankFolder.h"
#include "library/items/VivaroPool.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <variant>

/** The random-selection side of the library: the working pool ("WorkingPool", the current
    selection) and the saved Vivaro pools. */
class VivaroSampleLibraryInterface
{
public:
    virtual ~VivaroSampleLibraryInterface() = default;

    virtual void addToCurrentVivaroPool (SonivoSoundbank* soundbank) = 0;
    virtual void removeFromCurrentVivaroPool (SonivoSoundbank* soundbank) = 0;
    virtual bool getCurrentVivaroPoolContains (SonivoSoundbank* soundbank) = 0;
    virtual juce::ReferenceCountedArray<VivaroPool> getVivaroPools() = 0;
    virtual bool createVivaroPool (juce::String name, bool makeActive) = 0;
    virtual bool setVivaroPoolActive (juce::String name) = 0;
    virtual juce::String getActiveVivaroPoolName() = 0;
    virtual bool removeVivaroPool (juce::String name) = 0;
    virtual bool renameVivaroPool (juce::String oldName, juce::String newName) = 0;
    virtual int getVivaroPoolSampleCount (juce::String name) = 0;
    virtual int getCurrentVivaroPoolSampleCount() = 0;
};

/** The outcome of addSoundbank: the soundbank's id, or an error text. */
using AddSoundbankResult = std::variant<juce::int64, juce::String>;

/** The one object through which the player reaches the sample library: the soundbank list,
    the browsable item tree and its filters, tags and ratings, Vivaro pools, imports and the
    sample streams of "sonivo:" URLs. Listeners are told of changes by asynchronous change
    messages, delivered on the message thread.

    Lifecycle: one per plug-in instance (and one in the downloader); SonivoLibraryDatabase is
    the only implementation. Owns the filter options and listens to them.

    Threads: see SonivoLibraryDatabase for the locking rule.
*/
class SonivoSampleLibrary : public VivaroSampleLibraryInterface,
                            public juce::ChangeBroadcaster,
                            public juce::ChangeListener
{
public:
    SonivoSampleLibrary();
    ~SonivoSampleLibrary() override;

    virtual void reloadSoundbankList() = 0;
    virtual void optimize() = 0;
    virtual UserbankFolder::Ptr getUserbankFolder() = 0;
    /** Rebuilds the content from the active filters at once and sends a change message. */
    virtual void updateLibraryContent() = 0;

    /** Rebuilds the content from the active filters and sends a change message; a filtered
        top level is read when the root's children are first asked for (or through the root's
        child load). */
    virtual void getLibraryContent() = 0;

    virtual SonivoLibraryItem::Ptr getRootItem() = 0;
    virtual SonivoLibraryItem::Ptr getItemForUrl (juce::String url) = 0;

    /** The first item of the array whose URL is a prefix of url, or null. */
    virtual SonivoLibraryItem::Ptr findItemByUrl (SonivoLibraryItem::Array& items, juce::String url);

    virtual SonivoLibraryItem::Ptr findTreeItemForUrl (juce::String url, juce::int64 sampleId) = 0;

    /** findTreeItemForUrl as a walk that can stop before a level whose children are not loaded
        yet, for callers that load large levels off their thread. */
    virtual std::unique_ptr<LibraryTreeSearch> searchTree (juce::String url, juce::int64 sampleId) = 0;
    virtual juce::StringArray getRandomReplacementSample (juce::StringArray urls, juce::Array<bool> wideFlags,
                                                          juce::StringArray& families) = 0;
    virtual SonivoLibraryItem::Ptr createSampleItemForUrl (juce::String url) = 0;
    virtual const juce::StringArray& getContentTitles() = 0;
    virtual int getNumSoundbanks() = 0;
    virtual SonivoSoundbank* getSoundbank (int index) = 0;
    /** A copy of the soundbank list (the soundbanks are shared, counted): other threads may
        import or reload meanwhile. */
    virtual juce::ReferenceCountedArray<SonivoSoundbank> getSoundbanks() = 0;
    virtual SonivoSoundbank* findSoundbankById (juce::int64 id) = 0;
    virtual SonivoSoundbank* findSoundbankByTitle (juce::String title) = 0;
    /** Removes the soundbanks' rows in one transaction; with deleteFiles their archive files
        go too, once the rows are gone for good. Returns the failed statements' errors and a
        line for every archive file that could not be deleted, or the empty text. */
    virtual juce::String deleteSoundbank (juce::Array<juce::int64> ids, bool deleteFiles) = 0;
    /** Tags and ratings are edits: the call returns at once, the reads below show the edit at
        once, and the file gets it soon after (see SonivoLibraryDatabase). sampleUrls, when
        given, holds each sample's URL beside its id: a sample whose row is gone (its soundbank
        was downloaded again) is found again by its URL. */
    virtual void setSampleTags (juce::Array<juce::int64> sampleIds, juce::String tagText,
                                juce::StringArray sampleUrls = {}) = 0;
    virtual juce::String getSampleTags (juce::int64 sampleId) = 0;
    virtual void setSampleRating (juce::Array<juce::int64> sampleIds, int rating, juce::StringArray sampleUrls = {}) = 0;
    virtual int getSampleRating (juce::int64 sampleId) = 0;
    virtual juce::String resolveUserbankUrl (juce::StringArray urls, juce::Array<int>& loopIndices) = 0;
    virtual AddSoundbankResult addSoundbank (juce::File archive, std::atomic<double>& progress) = 0;

    /** A new stream over the archive member that a "sonivo:" URL names (scheme, soundbank
        title, "/", URL path of the member), owned by the caller; null when the soundbank, its
        archive or the member is missing. Safe on any thread. */
    juce::InputStream* createInputStreamForUrl (const juce::String& url);

    LibraryFilterOptions* getFilterOptions() const noexcept { return filterOptions.get(); }

protected:
    /** Where a stream lookup finds its archive: the path of the available soundbank of that
        exact title, or the empty text. Thread-safe in the implementation. */
    virtual juce::String getArchivePathForTitle (const juce::String& title) = 0;

    LibraryFilterOptions::Ptr filterOptions;
};
