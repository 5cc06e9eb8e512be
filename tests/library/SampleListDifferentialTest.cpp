/*
 * Checks the levels and sample lists built by chains of library filters against references: the
 * landed queries and filters, or the level's own query run as a plain join. linkChain() joins the
 * filters, collectFacets() fills the top items and completes the query it is given, and recursive
 * helpers walk down from there through getChildren(). Sample lists must agree in the folder at
 * each position and in their rows, levels in names, order and counts. Other tests read SQLite's
 * query plan or the choice made by SampleListPlan. An item's children have to be built before its
 * query is read as that of the level below.
 */
#include "library/filters/LibraryConditionFilters.h"
#include "library/filters/LibraryFacetFilters.h"
#include "library/items/FilteringLibraryItem.h"
#include "library/items/SoundbankSample.h"
#include "tests/library/FilterFixture.h"
#include "tests/library/LandedFilters.h"
#include "tests/library/LandedSampleList.h"
#include "tests/library/SampleRowText.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

#include <functional>
#include <set>

using sonivo::test::FilterFixture;

namespace
{
/** SQLite's plan for a sample list query: its steps' details joined by blanks. */
juce::String describeSampleListPlan (const FilterQuery& list)
{
    // The plan is asked for the very text that would run, with its parameters bound as for the
    // real list. Each row of the answer is one step, whose detail is column 3; the order of the
    // steps is kept.
    juce::StringArray steps;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "EXPLAIN QUERY PLAN " + list.build ());
        list.bindTo (statement);
        statement.next ();
        while (statement.getResult ().moveNext ())
            steps.add (statement.getResult ().getText (3));
    }
    transaction.end ();
    return steps.joinIntoString (" ");
}

/** Every sample list of every chain, listed by the library and by the first query. */
class SampleListDifferential : public FilterFixture
{
protected:
    /** Walks every level of the chain down to its sample lists and compares each: the list
        the item builds, or with plan the list appendSampleList builds with that plan. */
    void compareBelow (SonivoLibraryItem* item, int& lists, const SampleListPlan* plan = nullptr)
    {
        // Entries that are no level, such as samples, end the walk here and are not counted in
        // lists.
        auto* level = dynamic_cast<FilteringLibraryItem*> (item);
        if (level == nullptr)
            return;

        // A filter with a next one has further levels as its children, so the walk goes on below
        // them. The last filter of a chain, or none, means that the children are the samples
        // themselves. For "Key, Tags" the key items are passed through and each tag item below
        // them is compared.
        if (level->getFilter () != nullptr && level->getFilter ()->getNext () != nullptr)
        {
            for (auto* child : level->getChildren ())
                compareBelow (child, lists, plan);
            return;
        }

        SCOPED_TRACE (level->getUrl ());
        // lists counts the compared lists, so that a test can tell a passed comparison from one
        // that never took place.
        ++lists;
        SonivoLibraryItem::Array landed, planned;
        appendSamplesOfQuery (sonivo::test::landedSampleListQuery (level->getSampleQuery ()), level,
                              landed);
        if (plan != nullptr)
            appendSampleList (level->getSampleQuery (), level, planned, *plan);
        // With a plan the list is built here from that plan and the level's own children are left
        // alone; without one planned stays empty and the children are compared.
        const auto& listed = plan != nullptr ? planned : level->getChildren ();

        // The loop below indexes both lists by i, so unequal sizes must stop here. ASSERT_EQ
        // leaves only this call; the walk goes on with the other levels.
        ASSERT_EQ (listed.size (), landed.size ());
        // A multiset keeps equal rows apart: a sample listed twice has to appear twice on the
        // other side too, which a set would hide.
        std::multiset<juce::String> listedRows, landedRows;
        for (int i = 0; i < listed.size (); ++i)
        {
            // Same folder at every position (the order by folder URL), same rows per folder.
            EXPECT_EQ (folderOf (*listed[i]), folderOf (*landed[i])) << "position " << i;
            listedRows.insert (describe (*listed[i]));
            landedRows.insert (describe (*landed[i]));
        }
        EXPECT_EQ (listedRows, landedRows);
    }

    static juce::String folderOf (SonivoLibraryItem& sample) { return sonivo::test::folderOfSample (sample); }

    static juce::String describe (SonivoLibraryItem& item) { return sonivo::test::describeSampleRow (item); }

    // Chains refer to these members by pointer, so one filter object serves several chains of a
    // test and keeps its settings, such as minimumRating or text, for each of them. The fixture is
    // made anew for each test, so no setting carries over.
    LibraryFilterBpm bpm;
    LibraryFilterKey key;
    LibraryFilterSoundbank soundbank;
    LibraryFilterParentFolder parentFolder;
    LibraryFilterInstrFamily family;
    LibraryFilterInstrName instrument;
    LibraryFilterGenre genre;
    LibraryFilterTags tags;
    LibraryFilterFavorites favorites;
    LibraryFilterSampleType sampleType;
    LibraryFilterSearch search;
};

TEST_F (SampleListDifferential, EveryChainListsTheSameSamplesInTheSameFolderOrderAsTheFirstQuery)
{
    favorites.minimumRating = 1;
    search.text = "a";
    const std::pair<const char*, juce::Array<LibraryFilter*>> chains[] = {
        {"BPM", {&bpm}},
        {"Key", {&key}},
        {"Soundbanks", {&soundbank}},
        {"Parent folders", {&parentFolder}},
        {"Genres", {&genre}},
        {"Tags (a sample tagged twice)", {&tags}},
        {"Instrument, BPM", {&family, &instrument, &bpm}},
        {"Key, Tags", {&key, &tags}},
        {"Favorites, Key", {&favorites, &key}},
        {"Sample type, Genre", {&sampleType, &genre}},
        {"Search, Parent folders", {&search, &parentFolder}},
    };

    for (const auto& [name, chain] : chains)
    {
        SCOPED_TRACE (name);
        SonivoLibraryItem::Array top;
        FilterQuery query;
        LibraryFilter::linkChain (chain)->collectFacets (top, nullptr, query);
        ASSERT_FALSE (top.isEmpty ());
        int lists = 0;
        for (auto* item : top)
            compareBelow (item, lists);
        EXPECT_GT (lists, 0);
    }
}

TEST_F (SampleListDifferential, EveryPlanOfEveryChainListsTheSameSamplesAsTheFirstQuery)
{
    favorites.minimumRating = 1;
    search.text = "a";
    // A folder whose URL differs from another's only in case and sorts between them only
    // without case.
    db.exec ("UPDATE SoundbankFolder SET url = replace (url, 'Loops/Kit A', 'Loops/kit A')");
    const std::pair<const char*, juce::Array<LibraryFilter*>> chains[] = {
        {"Key", {&key}},
        {"Tags", {&tags}},
        {"Genres", {&genre}},
        {"Instrument, BPM", {&family, &instrument, &bpm}},
        {"Key, Tags", {&key, &tags}},
        {"Favorites, Key", {&favorites, &key}},
        {"Sample type, Key", {&sampleType, &key}},
        {"Search, Parent folders", {&search, &parentFolder}},
    };
    for (const bool scan : {false, true})
    {
        // The two values lie at either end of the threshold: every list reaches 0, and none here
        // reaches 1 << 30, which is 1073741824. With both values of scanSamples this gives four
        // plans, each run for every chain.
        for (const int wholeOrderFrom : {0, 1 << 30})
        {
            SampleListPlan plan;
            plan.scanSamples = scan;
            plan.wholeFolderOrderFrom = wholeOrderFrom;
            for (const auto& [name, chain] : chains)
            {
                SCOPED_TRACE (juce::String (name) + (scan ? ", scan" : ", indexes")
                              + (wholeOrderFrom == 0 ? ", whole folder order" : ", listed folders"));
                SonivoLibraryItem::Array top;
                FilterQuery query;
                LibraryFilter::linkChain (chain)->collectFacets (top, nullptr, query);
                ASSERT_FALSE (top.isEmpty ());
                int lists = 0;
                for (auto* item : top)
                    compareBelow (item, lists, &plan);
                EXPECT_GT (lists, 0);
            }
        }
    }
}

TEST_F (SampleListDifferential, AScanningPlanReadsTheSampleTableWithoutItsIndexes)
{
    SonivoLibraryItem::Array top;
    FilterQuery query;
    LibraryFilter::linkChain ({&sampleType, &key})->collectFacets (top, nullptr, query);
    ASSERT_FALSE (top.isEmpty ());
    const auto planOf = [&] (bool scan)
    { return describeSampleListPlan (makeSampleListQuery (top[0]->getSampleQuery (), scan)); };
    EXPECT_TRUE (planOf (false).contains ("SEARCH s USING")) << planOf (false);
    // The comparison is exact: the steps are joined by blanks, so a separate sort or a join step
    // would add text after "SCAN s". The indexed form is only searched for a fragment, which
    // leaves open which index is used.
    EXPECT_EQ (planOf (true), "SCAN s");
}

TEST_F (SampleListDifferential, ALargeLevelIsReadAlongACoveringIndexWhereOneHoldsItsListAndScannedOtherwise)
{
    favorites.minimumRating = 1;
    // scan is the expected choice for a level large enough to scan. It stays false for the two
    // chains whose list a covering index holds and becomes true once a column outside it or a join
    // is needed.
    const struct
    {
        const char* name;
        juce::Array<LibraryFilter*> chain;
        bool scan;
    } cases[] = {
        {"Key", {&key}, false},
        {"Sample type, Key", {&sampleType, &key}, false},
        {"Favorites, Key (the rating is in no covering index)", {&favorites, &key}, true},
        {"Genres (a join)", {&genre}, true},
        {"BPM (the tempo group is in no covering index)", {&bpm}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SonivoLibraryItem::Array top;
        FilterQuery query;
        LibraryFilter::linkChain (c.chain)->collectFacets (top, nullptr, query);
        ASSERT_FALSE (top.isEmpty ());
        // As large as a level that scans: a quarter of the table and more than 2000 rows.
        const auto plan = SampleListPlan::forQuery (top[0]->getSampleQuery (), 40000, 100000);
        // 40000 and 100000 are handed in rather than counted, so the choice does not depend on how
        // many rows the fixture holds. 40000 is above the quarter of 25000 and above 2000, which
        // leaves the covering index as the only reason not to scan.
        EXPECT_EQ (plan.scanSamples, c.scan);

        const auto described =
            describeSampleListPlan (makeSampleListQuery (top[0]->getSampleQuery (), plan.scanSamples));
        // The literals join to one index name that lists its columns in order, so a change to that
        // name has to be repeated here. The index must appear exactly when the plan does not scan.
        EXPECT_EQ (described.contains (
                       "SEARCH s USING COVERING INDEX idx_Sample_key_sampleType_parentId_name_url_instrAbbr_bpm_"
                       "folderType_soundbankId"),
                   ! c.scan)
            << described;

        // Whichever way it reads, every list of the chain holds what the first query listed.
        int lists = 0;
        for (auto* item : top)
            compareBelow (item, lists, &plan);
        EXPECT_GT (lists, 0);
    }
}

TEST (SampleListPlanChoice, ALevelScansTheTableOnlyWhenItHoldsAQuarterOfItAndAtLeast2000Rows)
{
    // Each limit is tried on both sides: 25000 of 100000 is just a quarter and scans, 24999 does
    // not; 2000 rows scan, while 1999 do not even as the whole table. A count of -1 does not scan,
    // and a largest id of 0 does not hold back 40000 rows.
    const struct
    {
        juce::int64 rows, largestId;
        bool scan;
    } cases[] = {
        {40099, 100000, true},  {25000, 100000, true}, {24999, 100000, false}, {6141, 100000, false},
        {2000, 2000, true},     {1999, 1999, false},   {-1, 100000, false},    {40000, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ (SampleListPlan::forLevel (c.rows, c.largestId).scanSamples, c.scan)
            << c.rows << " of " << c.largestId;
}

/** Every level of a chain with the tags filter, built once with the tags filter as it is and
    once with it as it landed: the same items in the same order, the same counts, the same
    samples in each list. */
class TagsChainDifferential : public SampleListDifferential
{
protected:
    /** The rows an item's query selects: the count its level shows for it. */
    static juce::int64 countOf (const FilteringLibraryItem& item)
    {
        // Works on a copy, so the item's query stays as it is. Grouping and order are dropped
        // because a grouped query would give a count per group, of which only the first row is
        // read; without them count(1) gives one total.
        FilterQuery query (item.getSampleQuery ());
        query.columns = "count(1)";
        query.groupBy = {};
        query.orderBy = {};
        juce::int64 count = -1;
        SQLiteTransaction transaction;
        {
            SQLiteStatement statement (transaction, query.build ());
            query.bindTo (statement);
            statement.next ();
            if (statement.getResult ().moveNext ())
                count = statement.getResult ().getInt64 (0);
        }
        transaction.end ();
        return count;
    }

    void compareLevels (const SonivoLibraryItem::Array& now, const SonivoLibraryItem::Array& landed,
                        int& items)
    {
        // The fixture's describe() takes a whole array and is hidden by the one for a single item,
        // hence the qualified name. It has to be an ASSERT, as the loop below indexes landed by
        // the size of now.
        ASSERT_EQ (FilterFixture::describe (now), FilterFixture::describe (landed)); // names, order and which hold samples
        for (int i = 0; i < now.size (); ++i)
        {
            auto* nowLevel = dynamic_cast<FilteringLibraryItem*> (now.getUnchecked (i).get ());
            auto* landedLevel = dynamic_cast<FilteringLibraryItem*> (landed.getUnchecked (i).get ());
            // Only the folder of a sample is compared at this point; its full row is compared by
            // the level that holds it, further down.
            if (nowLevel == nullptr || landedLevel == nullptr)
            {
                // Samples: the same rows at the same positions of the folder order.
                EXPECT_EQ (folderOf (*now[i]), folderOf (*landed[i])) << "position " << i;
                continue;
            }
            SCOPED_TRACE (nowLevel->getName ());
            ++items;
            EXPECT_EQ (countOf (*nowLevel), countOf (*landedLevel));
            // Goes down first, so deeper differences are reported under the trace of the levels
            // above them. The rows gathered next are those of this level's direct samples, and
            // both sets are empty for a level that holds only further levels.
            compareLevels (nowLevel->getChildren (), landedLevel->getChildren (), items);

            std::multiset<juce::String> nowRows, landedRows;
            for (auto* child : nowLevel->getChildren ())
                if (child->isSample ())
                    nowRows.insert (SampleListDifferential::describe (*child));
            for (auto* child : landedLevel->getChildren ())
                if (child->isSample ())
                    landedRows.insert (SampleListDifferential::describe (*child));
            EXPECT_EQ (nowRows, landedRows);
        }
    }

    sonivo::test::LandedTagsFilter landedTags;
};

TEST_F (TagsChainDifferential, EveryChainWithTagsListsTheSameLevelsCountsAndSamplesAsTheLandedFilter)
{
    favorites.minimumRating = 1;
    search.text = "o";
    // Each chain is a function of the filter under test, so that it can be built once with tags
    // and once with landedTags while the other filters and their order stay the same. "Key, Tags"
    // thus gives {&key, &tags} and {&key, &landedTags}.
    const std::pair<const char*, std::function<juce::Array<LibraryFilter*> (LibraryFilter&)>>
        chains[] = {
            {"Tags", [] (LibraryFilter& t) { return juce::Array<LibraryFilter*>{&t}; }},
            {"Key, Tags", [this] (LibraryFilter& t) { return juce::Array<LibraryFilter*>{&key, &t}; }},
            {"Tags, Key", [this] (LibraryFilter& t) { return juce::Array<LibraryFilter*>{&t, &key}; }},
            {"Genres, Tags",
             [this] (LibraryFilter& t) { return juce::Array<LibraryFilter*>{&genre, &t}; }},
            {"Tags, Parent folders",
             [this] (LibraryFilter& t) { return juce::Array<LibraryFilter*>{&t, &parentFolder}; }},
            {"Favorites, Tags",
             [this] (LibraryFilter& t) { return juce::Array<LibraryFilter*>{&favorites, &t}; }},
            {"Search, Tags, BPM",
             [this] (LibraryFilter& t) { return juce::Array<LibraryFilter*>{&search, &t, &bpm}; }},
        };

    for (const auto& [name, chain] : chains)
    {
        SCOPED_TRACE (name);
        SonivoLibraryItem::Array now, landed;
        // Each run completes its own query; one shared by both would carry the first run's changes
        // into the second.
        FilterQuery nowQuery, landedQuery;
        LibraryFilter::linkChain (chain (tags))->collectFacets (now, nullptr, nowQuery);
        LibraryFilter::linkChain (chain (landedTags))->collectFacets (landed, nullptr, landedQuery);
        ASSERT_FALSE (landed.isEmpty ());
        int items = 0;
        compareLevels (now, landed, items);
        EXPECT_GT (items, 0);
    }
}

TEST_F (SampleListDifferential, SamplesOfAFolderWithoutARowAreLeftOutAsTheJoinLeftThem)
{
    db.exec ("DELETE FROM SoundbankFolder WHERE id = (SELECT parentId FROM Sample WHERE "
             "name='01bse120_C_1.wav')");
    SonivoLibraryItem::Array top;
    FilterQuery query;
    LibraryFilter::linkChain ({&key})->collectFacets (top, nullptr, query);
    int lists = 0;
    for (auto* item : top)
        compareBelow (item, lists);
    // compareBelow() only shows that both sides agree; this loop shows that the sample is in fact
    // gone, since its parentId no longer finds a folder row.
    for (auto* item : top)
        for (auto* sample : item->getChildren ())
            EXPECT_NE (sample->getName (), "01bse120_C_1.wav");
}

TEST_F (SampleListDifferential, AnAbbreviationWithTwoInstrumentRowsIsListedOnceAndOneWithNoneNotAtAll)
{
    // Two rows for "drm", one sample whose abbreviation has no row, one with none at all.
    db.exec ("INSERT INTO Instrument (abbr, name, nameSortNo, family, familySortNo, shortName)"
             " VALUES ('drm', 'Second Drums', 900, 'Second Family', 900, 'Drm2');"
             "UPDATE Sample SET instrAbbr='zzq' WHERE name='02drm099_Groove_2.wav';"
             "UPDATE Sample SET instrAbbr=NULL WHERE name='01bse120_C_1.wav';"
             "INSERT INTO SampleTag (sampleId, tag) SELECT id, 'dark' FROM Sample WHERE name='01drm090_Groove_1.wav';");
    favorites.minimumRating = 0;
    const std::pair<const char*, juce::Array<LibraryFilter*>> chains[] = {
        {"Key", {&key}},
        {"Tags", {&tags}},
        {"Genres", {&genre}},
        {"Instrument", {&family, &instrument}},
        {"Favorites, Parent folders", {&favorites, &parentFolder}},
    };
    for (const auto& [name, chain] : chains)
    {
        SCOPED_TRACE (name);
        SonivoLibraryItem::Array top;
        FilterQuery query;
        LibraryFilter::linkChain (chain)->collectFacets (top, nullptr, query);
        int lists = 0;
        for (auto* item : top)
            compareBelow (item, lists);
        EXPECT_GT (lists, 0);
    }

    // The sample of two instrument rows is listed once under its key, with the first row.
    SonivoLibraryItem::Array top;
    FilterQuery query;
    LibraryFilter::linkChain ({&key})->collectFacets (top, nullptr, query);
    // Collects the family once per listing, so the size is the number of times the sample is
    // listed: two would mean that the second "drm" row doubled it. The cast to a reference throws
    // if the item is of another type.
    juce::StringArray drums;
    for (auto* item : top)
        for (auto* sample : item->getChildren ())
            if (sample->getName () == "01drm090_Groove_1.wav")
                drums.add (dynamic_cast<SoundbankSample&> (*sample).family);
    EXPECT_EQ (drums.size (), 1);
    EXPECT_FALSE (drums.contains ("Second Family"));
}

TEST_F (TagsChainDifferential, EveryChainWithParentFoldersListsTheSameLevelsCountsAndSamplesAsTheLandedLevel)
{
    sonivo::test::LandedParentFolderFilter landedFolders;
    favorites.minimumRating = 1;
    // The orphan inserted below is made to get past the filters and drop out only for its folder:
    // its rating 5 meets the minimum of 1, its tag 'dark' puts it under a tag, and its name
    // contains the text searched for.
    search.text = "o";
    // A sample whose folder row is gone: in no folder's count, whatever the form of the level.
    db.exec ("INSERT INTO Sample (name, url, soundbankId, parentId, instrAbbr, bpm, key, sampleType, folderType, rating)"
             " SELECT 'orphan.wav', url || '.orphan', soundbankId, 999999, instrAbbr, bpm, key, sampleType, folderType, 5"
             " FROM Sample ORDER BY id LIMIT 1;"
             "INSERT INTO SampleTag (sampleId, tag) SELECT id, 'dark' FROM Sample WHERE name='orphan.wav';");
    // The content of only some soundbanks, as the library restricts it when an archive is gone.
    const auto restricted = []
    {
        FilterQuery query;
        // The condition does not use sb; the join is there so that the filters start from a query
        // in which Soundbank is already joined.
        query.addJoin ("Soundbank", "sb", "s.soundbankId=sb.id");
        query.where = "s.soundbankId IN (SELECT min (id) FROM Soundbank) ";
        return query;
    };
    const std::pair<const char*, std::function<juce::Array<LibraryFilter*> (LibraryFilter&)>> chains[] = {
        {"Parent folders", [] (LibraryFilter& p) { return juce::Array<LibraryFilter*>{&p}; }},
        {"Key, Parent folders", [this] (LibraryFilter& p) { return juce::Array<LibraryFilter*>{&key, &p}; }},
        {"Parent folders, Key", [this] (LibraryFilter& p) { return juce::Array<LibraryFilter*>{&p, &key}; }},
        {"Tags, Parent folders", [this] (LibraryFilter& p) { return juce::Array<LibraryFilter*>{&tags, &p}; }},
        {"Favorites, Parent folders",
         [this] (LibraryFilter& p) { return juce::Array<LibraryFilter*>{&favorites, &p}; }},
        {"Search, Parent folders", [this] (LibraryFilter& p) { return juce::Array<LibraryFilter*>{&search, &p}; }},
    };

    for (const auto& [name, chain] : chains)
    {
        for (const bool someSoundbanks : {false, true})
        {
            SCOPED_TRACE (juce::String (name) + (someSoundbanks ? ", some soundbanks" : ""));
            SonivoLibraryItem::Array now, landed;
            FilterQuery nowQuery, landedQuery;
            if (someSoundbanks)
                nowQuery = landedQuery = restricted ();
            LibraryFilter::linkChain (chain (parentFolder))->collectFacets (now, nullptr, nowQuery);
            LibraryFilter::linkChain (chain (landedFolders))->collectFacets (landed, nullptr, landedQuery);
            ASSERT_FALSE (landed.isEmpty ());
            int items = 0;
            compareLevels (now, landed, items);
            EXPECT_GT (items, 0);
        }
    }
}
} // namespace


namespace
{
/** The rows "name|count" of a facet level's query as it stands after the level was built,
    run as it is (the join of every sample row, counted with DISTINCT). */
juce::StringArray plainFamilyRows (const FilterQuery& level)
{
    // Reads the first two columns by position, the name as text and the count as a number, so any
    // level query passed in has to begin with these. It serves the genre levels as well as the
    // families.
    juce::StringArray rows;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, level.build ());
        level.bindTo (statement);
        statement.next ();
        while (statement.getResult ().moveNext ())
            rows.add (statement.getResult ().getText (0) + "|" +
                      juce::String (statement.getResult ().getInt64 (1)));
    }
    transaction.end ();
    return rows;
}

juce::StringArray familyLevelRows (const SonivoLibraryItem::Array& items)
{
    // Gives the same "name|count" form as plainFamilyRows(), so comparing the two arrays covers
    // names, order and counts at once. getLevelRows() supplies the count held by the item; entries
    // that are no level are left out.
    juce::StringArray rows;
    for (auto* item : items)
        if (auto* level = dynamic_cast<FilteringLibraryItem*> (item))
            rows.add (level->getName () + "|" + juce::String (level->getLevelRows ()));
    return rows;
}
} // namespace

TEST_F (SampleListDifferential, EveryFamilyLevelShowsTheFamiliesOrderAndCountsOfThePlainJoin)
{
    // "drm" gets a second row of its own family and "bse" one of another family; one sample
    // has no instrument row, one no abbreviation, one carries the same tag twice (two rows of
    // the tags join under that tag).
    db.exec ("INSERT INTO Instrument (abbr, name, nameSortNo, family, familySortNo, shortName)"
             " SELECT 'drm', 'Second Drums', 900, family, familySortNo, 'Drm2' FROM Instrument"
             " WHERE abbr='drm' LIMIT 1;"
             "INSERT INTO Instrument (abbr, name, nameSortNo, family, familySortNo, shortName)"
             " VALUES ('bse', 'Bass Synth', 901, 'Synths', -1, 'Syn');"
             "UPDATE Sample SET instrAbbr='zzq' WHERE name='02drm099_Groove_2.wav';"
             "UPDATE Sample SET instrAbbr=NULL WHERE name='04pno090Dm.wav';"
             "INSERT INTO SampleTag (sampleId, tag) SELECT id, 'bright' FROM Sample WHERE name='01drm090_Groove_1.wav';"
             "INSERT INTO SampleTag (sampleId, tag) SELECT id, 'bright' FROM Sample WHERE name='01drm090_Groove_1.wav';");
    favorites.minimumRating = 1;
    const std::pair<const char*, juce::Array<LibraryFilter*>> chains[] = {
        {"Instrument", {&family, &instrument}},
        {"Tags (one row per tag), Instrument", {&tags, &family, &instrument}},
        {"Favorites, Instrument", {&favorites, &family, &instrument}},
        {"Search, Instrument", {&search, &family, &instrument}},
        {"Key, Instrument", {&key, &family, &instrument}},
    };
    for (const bool textCopy : {false, true})
    {
        search.text = "o";
        search.useTextCopy = textCopy;
        for (const auto& [name, chain] : chains)
        {
            SCOPED_TRACE (juce::String (name) + (textCopy ? ", search from the text copy" : ""));
            SonivoLibraryItem::Array top;
            FilterQuery query;
            LibraryFilter::linkChain (chain)->collectFacets (top, nullptr, query);
            ASSERT_FALSE (top.isEmpty ());
            // A first filter with facets, such as the key, makes top its own items, and the
            // families come one level lower. Favorites and search give no items of their own, so
            // for them top already is the family level.
            if (chain.getFirst () != &family && chain.getFirst ()->hasFacets ())
            {
                // The family level below each key or tag: its query is the item's, completed.
                int levels = 0;
                for (auto* item : top)
                {
                    // The children are built first on purpose: this completes the item's query,
                    // which plainFamilyRows() then runs.
                    const auto families = familyLevelRows (item->getChildren ());
                    EXPECT_EQ (families, plainFamilyRows (item->getSampleQuery ())) << item->getName ();
                    levels += families.isEmpty () ? 0 : 1;
                }
                EXPECT_GT (levels, 1);
                continue;
            }
            const auto families = familyLevelRows (top);
            EXPECT_EQ (families, plainFamilyRows (query));
            if (chain.getFirst () == &family)
            {
                // The second 'bse' row has the family sort number -1, which puts Synths before the
                // other families.
                EXPECT_TRUE (families[0].startsWith ("Synths|")) << families.joinIntoString (", ");
            }
        }
    }
}

TEST_F (SampleListDifferential, EveryGenreLevelShowsTheGenresOrderAndCountsOfThePlainJoin)
{
    // The prefix 9002 gets a second genre and its own genre a second row (two rows of the
    // join under one name); one sample names a soundbank without a row, one none at all; one
    // carries the same tag twice.
    db.exec ("INSERT INTO SoundbankGenre (name, serialPrefix) VALUES ('Breaks', '9002'), ('Hip Hop', '9002');"
             "UPDATE Sample SET soundbankId=99999 WHERE name='02drm099_Groove_2.wav';"
             "UPDATE Sample SET soundbankId=NULL WHERE name='04pno090Dm.wav';"
             "INSERT INTO SampleTag (sampleId, tag) SELECT id, 'bright' FROM Sample WHERE name='01drm090_Groove_1.wav';"
             "INSERT INTO SampleTag (sampleId, tag) SELECT id, 'bright' FROM Sample WHERE name='01drm090_Groove_1.wav';");
    favorites.minimumRating = 1;
    // countsFirst: the level counts per soundbank before joining the genres (a search does
    // when it reads the text copy; its plain condition joins the folders).
    const struct
    {
        const char* name;
        juce::Array<LibraryFilter*> chain;
        bool countsFirst;
    } chains[] = {
        {"Genre", {&genre}, true},
        {"Favorites, Genre", {&favorites, &genre}, true},
        {"Search, Genre", {&search, &genre}, true},
        {"Search, Favorites, Genre", {&search, &favorites, &genre}, true},
        {"Tags (one row per tag), Genre", {&tags, &genre}, false},
        {"Soundbank, Genre", {&soundbank, &genre}, false},
        {"Instrument, Genre", {&family, &genre}, false},
    };
    for (const bool textCopy : {false, true})
    {
        search.text = "o";
        search.useTextCopy = textCopy;
        for (const auto& [name, chain, countsFirstWithCopy] : chains)
        {
            // Search chains count first only with the text copy: "Search, Genre" gives true &&
            // (false || false) = false in the first round and true in the second. "Genre" alone is
            // true in both, and "Tags, Genre" false in both.
            const bool countsFirst = countsFirstWithCopy && (textCopy || ! chain.contains (&search));
            SCOPED_TRACE (juce::String (name) + (textCopy ? ", search from the text copy" : ""));
            SonivoLibraryItem::Array top;
            FilterQuery query;
            LibraryFilter::linkChain (chain)->collectFacets (top, nullptr, query);
            ASSERT_FALSE (top.isEmpty ());
            // The genre filter alone has facets too, but its top items are the genres themselves;
            // comparing the last filter with the first sends that chain to the checks below.
            if (chain.getLast () != chain.getFirst () && chain.getFirst ()->hasFacets ())
            {
                // The genre level below each soundbank, tag or family: its query is the item's, completed.
                int levels = 0;
                for (auto* item : top)
                {
                    const auto genres = familyLevelRows (item->getChildren ());
                    const auto& level = item->getSampleQuery ();
                    // The sum over c.samples_ marks the form that counts before the genres are
                    // joined, so this checks which way the level is read, and the next line that
                    // its result is the same.
                    EXPECT_EQ (genre.buildLevelSql (level).contains ("sum(c.samples_)"), countsFirst) << item->getName ();
                    EXPECT_EQ (genres, plainFamilyRows (level)) << item->getName ();
                    levels += genres.isEmpty () ? 0 : 1;
                }
                EXPECT_GT (levels, 1);
                continue;
            }
            EXPECT_EQ (genre.buildLevelSql (query).contains ("sum(c.samples_)"), countsFirst);
            const auto genres = familyLevelRows (top);
            EXPECT_EQ (genres, plainFamilyRows (query));
            if (chain.size () == 1)
            {
                // Two rows of one genre count its samples twice, as the join does.
                EXPECT_TRUE (genres.contains ("Breaks|5")) << genres.joinIntoString (", ");
                // The five samples under prefix 9002 meet one Breaks row but two Hip Hop rows: 5 *
                // 1 = 5 and 5 * 2 = 10.
                EXPECT_TRUE (genres.contains ("Hip Hop|10")) << genres.joinIntoString (", ");
            }
        }
    }
}
