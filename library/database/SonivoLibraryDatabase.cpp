#include "library/database/SonivoLibraryDatabase.h"

#include "library/items/SoundbankFolder.h"
#include "library/items/SoundbankSample.h"
#include "library/schema/LibraryDatabaseFile.h"
#include "library/schema/SampleSearchIndex.h"
#include "library/schema/SampleSearchRevision.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

const char* const SonivoLibraryDatabase::workingPoolName = "WorkingPool";

namespace
{
const juce::StringArray& getNoResultsList()
{
    static const juce::StringArray list { "<No results found in library>" };
    return list;
}
} // namespace

SonivoLibraryDatabase::SonivoLibraryDatabase() : SonivoLibraryDatabase (LibrarySchema::runInProgressWindow)
{
}

SonivoLibraryDatabase::SonivoLibraryDatabase (const LibrarySchema::UpdateRunner& runner)
{
    LibraryDatabaseFile::locate();

    rootItem = new SonivoLibraryRootItem (&rootChildren);
    userbankFolder = new UserbankFolder();
    vivaroPoolRoot = new VivaroPoolRootItem();
    emptyItem = new EmptyItem();

    // Every failure is logged by the SQLite layer; the library is then simply empty.
    schema.updateSchema (runner);
    schema.removeStaleInstrumentRow();
    ensureWorkingPool();
    schema.issuePageCachePragma();
}

SonivoLibraryDatabase::~SonivoLibraryDatabase()
{
    rootChildren.clear();
    unfilteredTopItems.clear();
    const juce::ScopedLock lock (listLock);
    dropSoundbanks (soundbanks);
}

void SonivoLibraryDatabase::ensureWorkingPool()
{
    for (auto* child : vivaroPoolRoot->getChildren())
    {
        if (child->getItemType() == SonivoLibraryItem::vivaroPoolType || child->getName() == workingPoolName)
            return;
    }
    createPool (workingPoolName);
}

void SonivoLibraryDatabase::dropSoundbanks (juce::ReferenceCountedArray<SonivoSoundbank>& list)
{
    for (int i = list.size(); --i >= 0;)
        list.getUnchecked (i)->releaseRootFolder();
    list.clear();
}

//==============================================================================
void SonivoLibraryDatabase::reloadSoundbankList()
{
    juce::ReferenceCountedArray<SonivoSoundbank> loaded;
    {
        SQLiteTransaction transaction;
        {
            SQLiteStatement statement (transaction, "SELECT * from Soundbank ORDER BY title;");
            statement.next();
            auto& row = statement.getResult();
            while (row.moveNext())
                loaded.add (new SonivoSoundbank (row.getInt64 (0), row.getText (1), row.getText (2), row.getText (3),
                                                 row.getText (4)));
        }
        transaction.end();
    }

    juce::ReferenceCountedArray<SonivoSoundbank> old;
    {
        const juce::ScopedLock lock (listLock);
        old.swapWith (soundbanks);
        soundbanks.swapWith (loaded);
    }
    dropSoundbanks (old);
    updateLibraryContent();
}

int SonivoLibraryDatabase::getNumSoundbanks()
{
    const juce::ScopedLock lock (listLock);
    return soundbanks.size();
}

SonivoSoundbank* SonivoLibraryDatabase::getSoundbank (int index)
{
    const juce::ScopedLock lock (listLock);
    return juce::isPositiveAndBelow (index, soundbanks.size()) ? soundbanks.getUnchecked (index).get() : nullptr;
}

juce::ReferenceCountedArray<SonivoSoundbank> SonivoLibraryDatabase::getSoundbanks()
{
    const juce::ScopedLock lock (listLock);
    return soundbanks;
}

SonivoSoundbank* SonivoLibraryDatabase::findSoundbankById (juce::int64 id)
{
    const juce::ScopedLock lock (listLock);
    for (auto* soundbank : soundbanks)
        if (soundbank->getId() == id)
            return soundbank;
    return nullptr;
}

SonivoSoundbank* SonivoLibraryDatabase::findSoundbankByTitle (juce::String title)
{
    const juce::ScopedLock lock (listLock);
    for (auto* soundbank : soundbanks)
        if (soundbank->getTitle() == title)
            return soundbank;
    return nullptr;
}

juce::String SonivoLibraryDatabase::getArchivePathForTitle (const juce::String& title)
{
    const juce::ScopedLock lock (listLock);
    for (auto* soundbank : soundbanks)
    {
        if (soundbank->getTitle() == title)
            return soundbank->available ? soundbank->getFullPathName() : juce::String();
    }
    return {};
}

juce::ReferenceCountedArray<SonivoSoundbank> SonivoLibraryDatabase::copyAvailableSoundbanks (int& numInstalled)
{
    juce::ReferenceCountedArray<SonivoSoundbank> available;
    const juce::ScopedLock lock (listLock);
    numInstalled = soundbanks.size();
    for (auto* soundbank : soundbanks)
        if (soundbank->available)
            available.add (soundbank);
    return available;
}

UserbankFolder::Ptr SonivoLibraryDatabase::getUserbankFolder()
{
    return userbankFolder;
}

SonivoLibraryItem::Ptr SonivoLibraryDatabase::getRootItem()
{
    return rootItem.get();
}

void SonivoLibraryDatabase::libraryChanged()
{
    updateLibraryContent();
}

void SonivoLibraryDatabase::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateLibraryContent();
}

//==============================================================================
SonivoLibraryDatabase::FilterChain SonivoLibraryDatabase::buildFilterChain (const juce::StringArray& activeNames)
{
    FilterChain chain;
    chain.nameCount = activeNames.size();
    auto addCondition = [&chain] (LibraryFilter* filter)
    {
        chain.filters.insert (0, filter);
        ++chain.conditionCount;
    };

    for (const auto& name : activeNames)
    {
        if (name == "BPM")
            chain.filters.add (&filterBpm);
        else if (name == "Key")
            chain.filters.add (&filterKey);
        else if (name == "Soundbank")
            chain.filters.add (&filterSoundbank);
        else if (name == "Instrument")
        {
            chain.filters.add (&filterInstrFamily);
            chain.filters.add (&filterInstrName);
        }
        else if (name == "Genre")
            chain.filters.add (&filterGenre);
        else if (name == "Tags")
            chain.filters.add (&filterTags);
        else if (name == "Folder Type")
        {
            filterConstrKit.productionPacks = filterOptions->getChosenIndex (name) > 0;
            addCondition (&filterConstrKit);
        }
        else if (name == "Favorites")
        {
            filterFavorites.minimumRating = filterOptions->getChosenIndex (name) + 1;
            addCondition (&filterFavorites);
        }
        else if (name == "Sample Type")
        {
            const auto index = filterOptions->getChosenIndex (name);
            filterSampleType.mixes = index == 0;
            filterSampleType.singles = index == 2;
            addCondition (&filterSampleType);
        }
        else if (name == "Search")
        {
            const auto text = filterOptions->getSearchText();
            if (text.isNotEmpty())
            {
                filterSearch.text = text;
                // A file whose schema update failed has no index: search it with LIKE alone.
                filterSearch.useIndex = SampleSearchIndex::isPresent();
                filterSearch.useTextCopy = SampleSearchRevision::isPresent();
                addCondition (&filterSearch);
            }
        }
    }

    if (chain.onlyConditions() && ! activeNames.contains ("Search"))
        chain.filters.add (&filterFolder);
    else if (! activeNames.contains ("Instrument"))
        chain.filters.add (&filterParentFolder);

    LibraryFilter::linkChain (chain.filters);
    return chain;
}

void SonivoLibraryDatabase::updateLibraryContent()
{
    contentTitles.clear();
    rootChildren.clear();

    int numInstalled = 0;
    const auto available = copyAvailableSoundbanks (numInstalled);
    const auto activeNames = filterOptions->getActiveFilters();

    if (activeNames.isEmpty())
    {
        rootChildren.add (userbankFolder.get());
        rootChildren.add (emptyItem.get());
        for (auto* soundbank : available)
            if (auto* folder = soundbank->getRootFolder())
                rootChildren.add (folder);

        unfilteredTopItems = rootChildren;
        contentTitles.add ("Library Content");
    }
    else
    {
        auto chain = buildFilterChain (activeNames);
        contentQuery = FilterQuery();

        if (available.size() < numInstalled)
        {
            juce::StringArray ids;
            for (auto* soundbank : available)
                ids.add (juce::String (soundbank->getId()));
            contentQuery.addJoin ("Soundbank", "sb", "s.soundbankId=sb.id");
            contentQuery.where = "s.soundbankId IN (" + ids.joinIntoString (",") + ") ";
        }

        chain.filters.getFirst()->collectFacets (rootChildren, nullptr, contentQuery);

        for (auto* filter : chain.filters)
            if (filter->hasFacets())
                contentTitles.add (filter->getName());
    }

    for (auto* item : rootChildren)
        item->setParent (rootItem.get());

    rootItem->clearUrlCache();
    sendChangeMessage();
}

const juce::StringArray& SonivoLibraryDatabase::getContentTitles()
{
    return rootItem->getChildren().isEmpty() ? getNoResultsList() : contentTitles;
}

//==============================================================================
SonivoLibraryItem* SonivoLibraryDatabase::descendToUrl (SonivoLibraryItem* start, const juce::String& url)
{
    auto* current = start;
    for (;;)
    {
        SonivoLibraryItem* match = nullptr;
        for (auto* child : current->getChildren())
        {
            if (child->isSample())
                break;
            if (url.startsWith (child->getUrl()))
                match = child;
        }
        if (match == nullptr)
            return current;
        current = match;
    }
}

SonivoLibraryItem::Ptr SonivoLibraryDatabase::getItemForUrl (juce::String url)
{
    if (filterOptions->getActiveFilters().isEmpty())
        return rootItem->findChildByUrl (url);

    for (auto* item : unfilteredTopItems)
        if (auto found = item->findChildByUrl (url))
            return found;
    return nullptr;
}

SonivoLibraryItem::Ptr SonivoLibraryDatabase::findTreeItemForUrl (juce::String url, juce::int64 sampleId)
{
    const auto activeNames = filterOptions->getActiveFilters();
    if (activeNames.isEmpty())
        return descendToUrl (rootItem.get(), url);

    auto chain = buildFilterChain (activeNames);
    if (chain.onlyConditions())
        return descendToUrl (rootItem.get(), url);

    if (sampleId != 0)
    {
        filterContainsSample.sampleId = sampleId;
        auto withSample = chain.filters;
        withSample.insert (0, &filterContainsSample);
        LibraryFilter::linkChain (withSample);

        SonivoLibraryItem::Array topItems;
        FilterQuery query;
        filterContainsSample.collectFacets (topItems, nullptr, query);
        for (auto* item : topItems)
            item->setParent (rootItem.get());

        juce::String targetUrl = rootItem->getUrl();
        if (auto* item = topItems.getFirst().get())
        {
            while (item != nullptr && ! item->isSample())
            {
                targetUrl = item->getUrl();
                auto& children = item->getChildren();
                item = children.isEmpty() ? nullptr : children.getFirst().get();
            }
        }
        // The shown tree's items follow the links of the content's chain when they expand.
        LibraryFilter::linkChain (chain.filters);
        topItems.clear();
        return descendToUrl (rootItem.get(), targetUrl);
    }

    auto* result = descendToUrl (rootItem.get(), url);
    if (result != rootItem.get())
        return result;

    auto* level = &rootChildren;
    for (;;)
    {
        SonivoLibraryItem* match = nullptr;
        for (auto* item : *level)
        {
            if (url.contains (item->getDescription()))
            {
                match = item;
                break;
            }
        }
        if (match == nullptr)
            break;
        result = match;
        if (match->getChildren().isEmpty())
            break;
        level = &match->getChildren();
    }
    return result;
}

SonivoLibraryItem::Ptr SonivoLibraryDatabase::createSampleItemForUrl (juce::String url)
{
    SQLiteSelectBuilder select;
    select.columns = "DISTINCT s.name, s.id, s.url, s.instrAbbr, i.family, i.name, i.shortName, s.key, s.bpm, "
                     "s.folderType, s.sampleType, s.soundbankId";
    select.setFrom ("Sample", "s");
    select.addJoin ("Instrument", "i", "i.abbr=s.instrAbbr");
    select.where = "s.url=?";

    SonivoLibraryItem::Ptr item;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, select.build());
        statement.bindText (1, url);
        statement.next();
        auto& row = statement.getResult();
        if (row.moveNext())
            item = new SoundbankSample (row.getText (0), row, nullptr, nullptr);
    }
    transaction.end();
    return item;
}
