// The content of the browsable tree and the lookups in it: the part of SonivoLibraryDatabase
// that assembles the filter chain from the options, sets up the top level and finds items by
// URL.

#include "library/database/SonivoLibraryDatabase.h"

#include "library/items/ChildLoad.h"
#include "library/items/FilteringLibraryItem.h"
#include "library/items/SoundbankSample.h"
#include "library/schema/SampleSearchIndex.h"
#include "library/schema/SampleSearchRevision.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

namespace
{
// Static because getContentTitles() hands out a reference to it.
const juce::StringArray& getNoResultsList()
{
    static const juce::StringArray list { "<No results found in library>" };
    return list;
}
} // namespace

/** The top level of a filtered content: the first level of the chain over the content query
    with every condition in force, as the content update set them up. Reads only what it was
    given; the level's filter and those below it stay the library's. */
class SonivoLibraryDatabase::ContentLoad : public ChildLoad
{
public:
    ContentLoad (SonivoLibraryDatabase& owner, LibraryFilter* levelFilter, const LibraryFilter::Chain& filtersBelow,
                 const FilterQuery& levelQuery, juce::uint32 contentGeneration, juce::int64 rows)
        : ChildLoad (*owner.rootItem, rows),
          library (owner),
          level (levelFilter),
          below (filtersBelow),
          query (levelQuery),
          generation (contentGeneration)
    {
    }

private:
    void load (SonivoLibraryItem::Array& out) override
    {
        // The level works on a copy, so the member keeps the conditions as the content update
        // gathered them.
        FilterQuery levelQuery (query);
        level->collectLevel (out, nullptr, levelQuery, below);
    }

    void hand (SonivoLibraryItem::Array& loaded) override
    {
        library.rootChildren.swapWith (loaded);
        for (auto* item : library.rootChildren)
            item->setParent (library.rootItem.get());
        // With the pending content gone, another load made for the same content finds in
        // itemLoadedMeanwhile() that it came too late.
        library.rootItem->setPendingContent (nullptr);
        library.rootItem->clearUrlCache();
    }

    bool itemLoadedMeanwhile() const override
    {
        // Both tests are needed. A newer content update sets pending content again, so
        // hasPendingContent() alone would accept rows of the old query; the generation alone would
        // miss that another load of the same content was handed over first.
        return library.contentGeneration != generation || ! library.rootItem->hasPendingContent();
    }

    SonivoLibraryDatabase& library;
    LibraryFilter* level;
    LibraryFilter::Chain below;
    FilterQuery query;
    juce::uint32 generation;
};

// Turns the active option names into one linked chain. Filters that form levels are appended in
// the order of the names, while conditions go to the front, the latest first: Favorites, Genre and
// a non-empty Search give Search, Favorites, Genre and then the parent folder. The filters are
// members shared by every chain built here, so each call overwrites their settings and links.
SonivoLibraryDatabase::FilterChain SonivoLibraryDatabase::buildFilterChain (const juce::StringArray& activeNames)
{
    FilterChain chain;
    // Counts names, not filters: Instrument adds two filters and an empty search adds none.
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
            // The choices count from 0, so index 0 asks for a minimum rating of 1 and index 2 for
            // one of 3.
            filterFavorites.minimumRating = filterOptions->getChosenIndex (name) + 1;
            addCondition (&filterFavorites);
        }
        else if (name == "Sample Type")
        {
            const auto index = filterOptions->getChosenIndex (name);
            // Index 1 leaves both flags false. Both are assigned each time because the filter
            // object is reused and would otherwise keep an earlier choice.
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

    // Chooses the last level. Conditions alone, without Search, end in the folder filter; anything
    // else ends in the parent folder, except that Instrument brings its own two levels and gets no
    // folder. In each case the chain holds at least one filter, which prepareContent() needs
    // because it calls through the first one untested.
    if (chain.onlyConditions() && ! activeNames.contains ("Search"))
        chain.filters.add (&filterFolder);
    else if (! activeNames.contains ("Instrument"))
        chain.filters.add (&filterParentFolder);

    LibraryFilter::linkChain (chain.filters);
    return chain;
}

void SonivoLibraryDatabase::prepareContent()
{
    // Raised before anything is cleared, so that a load still on its way for the previous content
    // is recognised as outdated when it arrives.
    ++contentGeneration;
    contentTitles.clear();
    rootChildren.clear();
    rootItem->setPendingContent (nullptr);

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

        // Kept for getItemForUrl(), which looks through these items while filters are active and
        // the root shows something else.
        unfilteredTopItems = rootChildren;
        contentTitles.add ("Library Content");
        for (auto* item : rootChildren)
            item->setParent (rootItem.get());
        rootItem->clearUrlCache();
        return;
    }

    auto chain = buildFilterChain (activeNames);
    contentQuery = FilterQuery();

    // The restriction is needed only when some installed soundbanks are not available. With 5
    // installed and 2, 4 and 7 available, the condition reads "s.soundbankId IN (2,4,7)". With
    // none available the list is empty, which SQLite accepts and which matches no row.
    if (available.size() < numInstalled)
    {
        juce::StringArray ids;
        for (auto* soundbank : available)
            ids.add (juce::String (soundbank->getId()));
        contentQuery.addJoin ("Soundbank", "sb", "s.soundbankId=sb.id");
        contentQuery.where = "s.soundbankId IN (" + ids.joinIntoString (",") + ") ";
    }

    for (auto* filter : chain.filters)
        if (filter->hasFacets())
            contentTitles.add (filter->getName());

    // The conditions are gathered here, where the filters are set; the level's query runs
    // when the root's children are first asked for, here or on another thread.
    auto* level = chain.filters.getFirst()->prepareHeadQuery (contentQuery);
    // There is no level to list: rootChildren stays empty and no load is pending.
    if (level == nullptr)
    {
        rootItem->clearUrlCache();
        return;
    }
    // Copied now, because searchTree() links the same filters into other chains and the links may
    // differ by the time the load runs.
    const auto below = level->getChainBelow();
    const auto generation = contentGeneration;
    const auto rows = SampleListPlan::readLargestSampleId();
    // The level's query and chain are captured by value, so each load made later starts from this
    // update's state even if contentQuery has been reset since. The generation goes along to tell
    // such a load that it is outdated.
    rootItem->setPendingContent (
        [this, level, below, generation, rows, query = contentQuery]
        { return std::make_unique<ContentLoad> (*this, level, below, query, generation, rows); });
    rootItem->clearUrlCache();
}

// Loads the top level before the change message goes out, so listeners find it filled.
// getLibraryContent() sends the message with the level still pending, which leaves the query to
// whoever first asks for the root's children.
void SonivoLibraryDatabase::updateLibraryContent()
{
    prepareContent();
    ChildLoad::loadNow (*rootItem);
    sendChangeMessage();
}

void SonivoLibraryDatabase::getLibraryContent()
{
    prepareContent();
    sendChangeMessage();
}

const juce::StringArray& SonivoLibraryDatabase::getContentTitles()
{
    // Asking for the children can run a load that is still pending, so this call may take as long
    // as the content query.
    return rootItem->getChildren().isEmpty() ? getNoResultsList() : contentTitles;
}

//==============================================================================
SonivoLibraryItem::Ptr SonivoLibraryDatabase::getItemForUrl (juce::String url)
{
    // With filters active the root lists only what they let through, so the lookup goes through
    // the unfiltered top items instead and can also find an item the filters hide.
    if (filterOptions->getActiveFilters().isEmpty())
        return rootItem->findChildByUrl (url);

    for (auto* item : unfilteredTopItems)
        if (auto found = item->findChildByUrl (url))
            return found;
    return nullptr;
}

// Chooses the URL and the mode of the walk. Without filters, or with conditions only, the given
// URL leads the descent. With further levels and no sample (id 0) the walk may fall back to
// matching descriptions. With a sample, the target becomes the URL of the deepest item above it,
// found through a temporary chain.
std::unique_ptr<LibraryTreeSearch> SonivoLibraryDatabase::searchTree (juce::String url, juce::int64 sampleId)
{
    const auto activeNames = filterOptions->getActiveFilters();
    if (activeNames.isEmpty())
        return std::make_unique<LibraryTreeSearch> (rootItem.get(), url, false);

    auto chain = buildFilterChain (activeNames);
    if (chain.onlyConditions())
        return std::make_unique<LibraryTreeSearch> (rootItem.get(), url, false);

    if (sampleId == 0)
        return std::make_unique<LibraryTreeSearch> (rootItem.get(), url, true);

    // Where the sample is listed: the chain over that one sample, walked down its first items.
    // Each of its levels reads one sample, so it is built here whatever the library's size.
    filterContainsSample.sampleId = sampleId;
    // A copy, so that chain.filters still holds the content's order when the links are put back.
    // Until then the shared filters are linked for this one sample, so the walk below has to be
    // finished first.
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
        // Remembers each item passed until a sample or an empty level is reached. With Genre and
        // BPM active the target moves from the genre to the BPM item and then to the parent
        // folder, where the sample ends the loop. If the sample passes none of the conditions
        // there are no top items, and the target stays the root's URL.
        while (item != nullptr && ! item->isSample())
        {
            targetUrl = item->getUrl();
            auto& children = item->getChildren();
            item = children.isEmpty() ? nullptr : children.getFirst().get();
        }
    }
    // The shown tree's filters are linked as the content's chain again.
    LibraryFilter::linkChain (chain.filters);
    topItems.clear();
    return std::make_unique<LibraryTreeSearch> (rootItem.get(), targetUrl, false);
}

SonivoLibraryItem::Ptr SonivoLibraryDatabase::findTreeItemForUrl (juce::String url, juce::int64 sampleId)
{
    auto search = searchTree (url, sampleId);
    // Every load is allowed here, so a single run() reaches the end, reading the file on the
    // calling thread as needed. If nothing matches, the result is the root item, not null.
    search->run ([] (const ChildLoad&) { return true; });
    return search->getResult();
}

// Reads the sample straight from the file, whatever the filters or the tree show. The result is
// null when no row has the URL; of several rows only the first is used.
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
        // The inner scope ends the statement before the transaction: a SELECT that has not been
        // read to its end would keep its read lock in SQLite beyond the commit.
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
