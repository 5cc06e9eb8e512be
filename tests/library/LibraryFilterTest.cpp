/*
 * Builds chains of library filters over the fixture's library and checks the items each level
 * shows, the SQL behind them and SQLite's plan for it. A test hands filter objects to topLevel,
 * which links them, collects the first level and keeps the resulting query in lastQuery. Deeper
 * levels come from calling getChildren on the items, which carry their own query. Filter settings
 * have to be made before topLevel runs, and lastQuery describes the latest topLevel call, so
 * checks on it must follow that call directly.
 */
#include "library/filters/LibraryConditionFilters.h"
#include "library/filters/LibraryFacetFilters.h"
#include "library/filters/LibraryFilterFolder.h"
#include "library/items/AncestorFilteringItem.h"
#include "library/items/FilteringLibraryItem.h"
#include "library/items/SoundbankSample.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/FilterFixture.h"

using sonivo::test::FilterFixture;

namespace
{
/** One filter object of each kind, as the library holds them, and the levels a chain of them
    builds over the fixture's library. */
class LibraryFilters : public FilterFixture
{
protected:
    /** The top level of the chain, as the library asks its head for it. */
    SonivoLibraryItem::Array topLevel (const juce::Array<LibraryFilter*>& chain, FilterQuery query = {})
    {
        // The query is taken by value and filled in by collectFacets, so it is copied to lastQuery
        // only afterwards; copied earlier, it would still be the caller's starting query.
        SonivoLibraryItem::Array items;
        LibraryFilter::linkChain (chain)->collectFacets (items, nullptr, query);
        lastQuery = query;
        return items;
    }

    static SonivoLibraryItem* child (SonivoLibraryItem* item, const juce::String& name)
    {
        for (auto* c : item->getChildren())
            if (c->getName() == name)
                return c;
        // ADD_FAILURE marks the test as failed but does not leave the function, so the caller
        // still receives the null pointer.
        ADD_FAILURE() << "no child " << name;
        return nullptr;
    }

    static SonivoLibraryItem* find (const SonivoLibraryItem::Array& items, const juce::String& name)
    {
        for (auto* c : items)
            if (c->getName() == name)
                return c;
        ADD_FAILURE() << "no item " << name;
        return nullptr;
    }

    /** The names of every sample reached by expanding every item, sorted. */
    static juce::StringArray samplesBelow (const SonivoLibraryItem::Array& items)
    {
        // Duplicates are kept on purpose: a sample reached through two items appears twice, so
        // comparing the list or its size also shows that no sample was listed twice.
        juce::StringArray names;
        for (auto* item : items)
        {
            if (item->isSample())
                names.add (item->getName());
            else
                names.addArray (samplesBelow (item->getChildren()));
        }
        // The argument false makes the sort case-sensitive. Sorting removes the tree's own order,
        // so tests that care about order use namesOf or describe instead.
        names.sort (false);
        return names;
    }

    /** Runs a facet query as it stands after a level was built: "value|count" per row. */
    juce::StringArray facetRows (const FilterQuery& query) const
    {
        // The SQL goes to the database as plain text here. A ? without a value counts as NULL in
        // SQLite and would quietly match nothing, so such a query is reported instead of giving
        // misleading rows.
        EXPECT_TRUE (query.whereValues.isEmpty()) << "this helper runs queries without bound values";
        auto select = query;
        // Keeps the first column and replaces the others by a count; the rest of the query, with
        // its grouping, stays. Columns "a,b" become "ifnull(a,'NULL') || '|' || count(1)", giving
        // rows such as "C|3". The cut is at the first comma, so the first column must not contain
        // a comma itself.
        select.columns = "ifnull(" + query.columns.upToFirstOccurrenceOf (",", false, false) + ",'NULL') || '|' || count(1)";
        return db.column (select.build());
    }

    /** The details of the query plan of a query as it stands after a level was built. */
    static juce::String planOf (const FilterQuery& query)
    {
        juce::StringArray details;
        SQLiteTransaction transaction;
        {
            // The statement lives in an inner block so that it is destroyed before
            // transaction.end(). The EXPLAIN text keeps the query's placeholders, which is why the
            // query can bind its values to it unchanged.
            SQLiteStatement explain (transaction, "EXPLAIN QUERY PLAN " + query.build());
            query.bindTo (explain);
            explain.next();
            // The fourth column of EXPLAIN QUERY PLAN holds the readable detail text, which names
            // the index a step uses.
            while (explain.getResult().moveNext())
                details.add (explain.getResult().getText (3));
        }
        transaction.end();
        return details.joinIntoString ("; ");
    }

    // Chains hold pointers to these members. GoogleTest creates a new fixture object for each
    // test, so settings do not reach other tests, but within one test they stay until changed.
    LibraryFilterBpm bpm;
    LibraryFilterKey key;
    LibraryFilterSoundbank soundbank;
    LibraryFilterParentFolder parentFolder;
    LibraryFilterInstrFamily family;
    LibraryFilterInstrName instrument;
    LibraryFilterConstrKit constrKit;
    LibraryFilterGenre genre;
    LibraryFilterFolder folder;
    LibraryFilterFavorites favorites;
    LibraryFilterTags tags;
    LibraryFilterSampleType sampleType;
    LibraryFilterContainsSample containsSample;
    LibraryFilterSearch search;
    // Set by topLevel alone. Expanding an item does not change it; the query of a deeper level is
    // read from the item with getSampleQuery.
    FilterQuery lastQuery;
};
} // namespace

TEST_F (LibraryFilters, LevelsHaveTheirTitlesAndOnlyFacetFiltersMakeLevels)
{
    struct Case
    {
        LibraryFilter* filter;
        const char* title;
        bool facets;
    };
    // A filter that only narrows the result has an empty title and no facets; one that makes a
    // level has both. A new filter kind needs a member above and a row here.
    const Case cases[] = {
        { &bpm, "BPM", true },
        { &key, "Key", true },
        { &soundbank, "Soundbanks", true },
        { &parentFolder, "Parent Folders", true },
        { &family, "Instrument Families", true },
        { &instrument, "Instruments", true },
        { &constrKit, "", false },
        { &genre, "Genres", true },
        { &folder, "Library Content", true },
        { &favorites, "", false },
        { &tags, "Tags", true },
        { &sampleType, "", false },
        { &containsSample, "", false },
        { &search, "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        EXPECT_EQ (c.filter->getName(), c.title);
        EXPECT_EQ (c.filter->hasFacets(), c.facets);
    }
}

TEST_F (LibraryFilters, TempoGroupsAreTenBeatBandsWithoutSlowTemposAndOneShots)
{
    // A band includes its lower bound and excludes its upper one: 99 falls in "090 - 100" and 100
    // in "100 - 110". The leading zero keeps text order equal to number order, as "90 - 100" would
    // sort after "140 - 150".
    const auto groups = topLevel ({ &bpm });
    EXPECT_EQ (describe (groups), juce::StringArray ({ "090 - 100|samples", "100 - 110|samples", "120 - 130|samples", "140 - 150|samples" }))
        << "the last level's items hold samples";

    EXPECT_EQ (samplesBelow (SonivoLibraryItem::Array (groups[0]->getChildren())),
               juce::StringArray ({ "01drm090_Groove_1.wav", "02drm099_Groove_2.wav", "04pno090Dm.wav" }))
        << "90 and 99 are in 090 - 100";
    EXPECT_EQ (namesOf (groups[1]->getChildren()), juce::StringArray ("03drm100_Fill_1.wav")) << "100 starts 100 - 110";

    const auto all = samplesBelow (groups);
    for (const auto* excluded : { "04bse030_C_1.wav", "06bde000_s.wav" })
        EXPECT_FALSE (all.contains (excluded)) << excluded << ": tempo 30 and one-shots are in no group";
    // The library has 14 samples, the sum of the key counts 9, 3 and 2 in the tags join test.
    // Without the bass at tempo 30 and the two one-shots that share a name, 11 remain, so no
    // sample sits in two bands.
    EXPECT_EQ (all.size(), 11);

    auto* group = dynamic_cast<FilteringLibraryItem*> (groups.getObjectPointer (2));
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->getItemType(), SonivoLibraryItem::filterItemType);
    EXPECT_FALSE (group->isSample());
    // The band is kept twice: as a value to bind for the query, and written out with quotes in the
    // description, from which the URL is made.
    EXPECT_EQ (group->getValueCondition().values, juce::StringArray ("120 - 130"));
    EXPECT_EQ (group->getDescription(), LibraryFilterBpm::defaultGroupExpression + "='120 - 130'");
    EXPECT_EQ (group->getUrl(), "sonivo:" + group->getDescription());
}

TEST_F (LibraryFilters, InstrumentThenTempoNarrowsLevelByLevelAndListsSamplesByFolderUrl)
{
    // Each level is narrowed by the items chosen above it, so a group without matching samples
    // under its ancestors does not appear. Only items of the last facet filter are marked as
    // holding samples.
    const auto families = topLevel ({ &family, &instrument, &bpm });
    EXPECT_EQ (describe (families), juce::StringArray ({ "Basics", "Bass", "Drums", "Keys" }))
        << "families in their sort order; no level but the last holds samples";

    auto* bass = find (families, "Bass");
    ASSERT_NE (bass, nullptr);
    EXPECT_EQ (describe (bass->getChildren()), juce::StringArray ("Electric Bass"));

    auto* electric = bass->getChildren().getObjectPointer (0);
    EXPECT_EQ (describe (electric->getChildren()), juce::StringArray ("120 - 130|samples"))
        << "the bass at tempo 30 has no group";

    auto* band = electric->getChildren().getObjectPointer (0);
    const auto samples = band->getChildren();
    // This order tells folder order from name order: sorted by name, 05bse125 would come before
    // 08bse120.
    EXPECT_EQ (namesOf (samples).joinIntoString (","), "01bse120_C_1.wav,02bse120-a#_2.wav,08bse120_C_1.WAV,05bse125-a#_1.wav")
        << "ordered by folder URL: Harbour's Loops/Bass, then its Mixes, then the Rock bank";
    auto* sample = dynamic_cast<SoundbankSample*> (samples.getObjectPointer (0));
    ASSERT_NE (sample, nullptr);
    // The sample's parent is the tempo band, yet its URL is the path of its soundbank folders, not
    // one joined from the filter items above it.
    EXPECT_EQ (sample->getUrl(), "sonivo:Harbour Lights Grooves/Loops/Bass/01bse120_C_1.wav");
    EXPECT_EQ (sample->getId(), sampleId ("01bse120_C_1.wav"));
    EXPECT_EQ (sample->family, "Bass");
    EXPECT_EQ (sample->instrumentName, "Electric Bass");
    EXPECT_EQ (sample->bpm, 120);
    EXPECT_EQ (sample->key, "C");
    EXPECT_EQ (sample->getParent(), band);

    // The children were built once: rows removed afterwards do not change them.
    db.exec ("DELETE FROM Sample WHERE instrAbbr='bse'");
    EXPECT_EQ (band->getChildren().size(), 4);
    EXPECT_EQ (bass->getChildren().size(), 1);
}

TEST_F (LibraryFilters, TheTagsJoinRestrictsToTaggedSamplesAndCountsThemOncePerTag)
{
    // The returned items are dropped, as only lastQuery matters here. The join yields one row per
    // tag of a sample, so the counts add up to 5 tag rows, while the same level without tags adds
    // up to all 14 samples.
    topLevel ({ &key, &tags });
    EXPECT_EQ (facetRows (lastQuery), juce::StringArray ({ " (N/A)|1", "C|2", "a#|2" }))
        << "the sample tagged twice counts twice under C";

    // The same key object is linked again, now alone. Linking has to drop its earlier connection
    // to tags, or these counts would still be those of the join.
    topLevel ({ &key });
    EXPECT_EQ (facetRows (lastQuery), juce::StringArray ({ " (N/A)|9", "C|3", "a#|2" })) << "without tags each sample once";
}

TEST_F (LibraryFilters, FacetValuesAreBoundNeverWrittenIntoTheSql)
{
    // Pasted between quotes, this text would end the literal early and add a condition that is
    // true for every row. The INSERT below doubles each quote, so the stored tag is exactly this
    // string.
    const juce::String hostile = "x' OR '1'='1";
    db.exec ("INSERT INTO SampleTag (sampleId, tag) VALUES (" + juce::String (sampleId ("03drm120_Groove_C_1.wav")) + ", 'x'' OR ''1''=''1')");

    const auto tagItems = topLevel ({ &tags });
    // The order is by character code, with capitals before small letters: T, d, x.
    EXPECT_EQ (namesOf (tagItems), juce::StringArray ("Tom's pick", "dark", hostile));

    struct Case
    {
        juce::String tag;
        juce::StringArray samples;
    };
    const Case cases[] = {
        { "Tom's pick", { "01bse120_C_1.wav", "01drm090_Groove_1.wav" } },
        { hostile, { "03drm120_Groove_C_1.wav" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tag);
        auto* item = dynamic_cast<FilteringLibraryItem*> (find (tagItems, c.tag));
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getValueCondition().text, "st.tag=?");
        EXPECT_EQ (item->getValueCondition().values, juce::StringArray (c.tag));
        // The SQL holds a ? in place of the tag, so the tag can appear in whereValues and the
        // description but not in the statement.
        EXPECT_FALSE (item->getSampleQuery().build().contains (c.tag));
        EXPECT_EQ (item->getDescription(), "st.tag=" + SQLiteSelectBuilder::quote (c.tag)) << "shown in the URL, never run";
        // Values are bound by position, so their order in whereValues must follow the order of the
        // placeholders in the SQL.
        EXPECT_EQ (item->getSampleQuery().whereValues[0], c.tag) << "the item's own value is bound first";
        EXPECT_EQ (samplesBelow (item->getChildren()), c.samples);
    }

    // A soundbank title with apostrophes selects its own samples.
    const auto banks = topLevel ({ &soundbank });
    EXPECT_EQ (namesOf (banks), juce::StringArray ({ "Harbour Lights Grooves", "Rock 'n' Roll Drums" }));
    EXPECT_EQ (banks[1]->getChildren().size(), 6);
}

TEST_F (LibraryFilters, SearchTextMatchesNamesFoldersInstrumentsAndTagsAsABoundPattern)
{
    struct Case
    {
        juce::String text;
        juce::StringArray banks;
        juce::StringArray samples;
    };
    // "PIANO" and "fill" show that case is ignored, and "deeper" finds samples through their
    // folder. The last two texts contain SQL that would let every row through if it were pasted
    // in; as patterns they match nothing.
    const Case cases[] = {
        { "Tom's", { "Harbour Lights Grooves", "Rock 'n' Roll Drums" }, { "01bse120_C_1.wav", "01drm090_Groove_1.wav" } },
        { "deeper", { "Rock 'n' Roll Drums" }, { "04bse030_C_1.wav", "05bse125-a#_1.wav" } },
        { "PIANO", { "Harbour Lights Grooves" }, { "04pno090Dm.wav" } },
        { "fill", { "Rock 'n' Roll Drums" }, { "03drm100_Fill_1.wav" } },
        { "' OR 1=1 --", {}, {} },
        { "x') OR 1=1 OR ('", {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        search.text = c.text;
        const auto banks = topLevel ({ &search, &soundbank });
        EXPECT_EQ (namesOf (banks), c.banks);
        EXPECT_EQ (samplesBelow (banks), c.samples);
        // This check needs texts that do not occur in the SQL itself. A new case such as "SELECT"
        // would fail here although its value is bound.
        EXPECT_FALSE (lastQuery.build().contains (c.text));
        juce::StringArray patterns;
        // The condition has five placeholders, each bound to the same pattern, so a further
        // searched column changes this count.
        for (int i = 0; i < 5; ++i)
            patterns.add ("%" + c.text + "%");
        EXPECT_EQ (lastQuery.whereValues, patterns);
    }
}

TEST_F (LibraryFilters, ConditionFiltersNarrowEveryLevelOfTheChain)
{
    struct Case
    {
        const char* what;
        // The setters run in the loop, not when the table is built. Settings last from case to
        // case, which is why the mixes case switches singles off again. Filters of other cases
        // keep theirs without effect, as they are not in the chain.
        std::function<void()> set;
        LibraryFilter* filter;
        juce::StringArray samples;
    };
    const Case cases[] = {
        { "rating at least 3", [this] { favorites.minimumRating = 3; }, &favorites, { "01bse120_C_1.wav", "02drm099_Groove_2.wav" } },
        { "single hits", [this] { sampleType.singles = true; }, &sampleType, { "06bde000_s.wav", "06bde000_s.wav" } },
        { "mixes", [this] { sampleType.singles = false; sampleType.mixes = true; }, &sampleType, { "07mix120_Full_1.wav" } },
        { "construction kits", [this] { constrKit.productionPacks = false; }, &constrKit, { "07mix120_Full_1.wav", "08bse120_C_1.WAV" } },
        { "one sample", [this] { containsSample.sampleId = sampleId ("05bse125-a#_1.wav"); }, &containsSample, { "05bse125-a#_1.wav" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.set();
        // The condition filter stands two levels above the samples, so the expected names come out
        // only if its condition is passed through the soundbank and key items to the final sample
        // query.
        EXPECT_EQ (samplesBelow (topLevel ({ c.filter, &soundbank, &key })), c.samples);
    }

    favorites.minimumRating = 1;
    EXPECT_EQ (describe (topLevel ({ &favorites, &key })), juce::StringArray ({ " (N/A)|samples", "C|samples" }))
        << "conditions come first; the only level is the last and holds samples";
}

TEST_F (LibraryFilters, GenresComeThroughTheSerialPrefix)
{
    const auto genres = topLevel ({ &genre });
    EXPECT_EQ (namesOf (genres), juce::StringArray ({ "Deep House", "Hip Hop", "House" }));
    EXPECT_EQ (find (genres, "Hip Hop")->getChildren().size(), 6);
    EXPECT_EQ (find (genres, "House")->getChildren().size(), 8);
}

TEST_F (LibraryFilters, ParentFoldersAreListedByUrlAndSelectedById)
{
    const auto folders = topLevel ({ &parentFolder });
    // Only folders that hold samples themselves are listed, so Loops and Deep are missing. URL
    // order puts Hits before Deeper, because Deeper lies below Loops.
    EXPECT_EQ (namesOf (folders), juce::StringArray ({ "Bass", "Drums", "Keys", "Mixes", "One Shots", "Hits", "Deeper", "Kit A", "Fills" }));
    auto* kit = dynamic_cast<FilteringLibraryItem*> (find (folders, "Kit A"));
    ASSERT_NE (kit, nullptr);
    // The id is a number and is written straight into the condition, unlike a tag, which is bound.
    // Kit A then lists its own two samples and not 03drm100_Fill_1.wav from its subfolder Fills.
    EXPECT_EQ (kit->getValueCondition().text, "sf.id=" + juce::String (db.scalar ("SELECT id FROM SoundbankFolder WHERE name='Kit A'")));
    EXPECT_EQ (namesOf (kit->getChildren()), juce::StringArray ({ "01drm090_Groove_1.wav", "02drm099_Groove_2.wav" }));
}

TEST_F (LibraryFilters, FolderLevelShowsAFolderSamplesOrElseItsMatchingSubfolders)
{
    sampleType.mixes = false;
    sampleType.singles = false; // loops only: the folders "Hits" and "One Shots" hold none

    const auto top = topLevel ({ &sampleType, &folder });
    EXPECT_EQ (describe (top), juce::StringArray ({ "Harbour Lights Grooves", "Rock 'n' Roll Drums" }))
        << "the top level holds the folders without a parent";
    EXPECT_TRUE (lastQuery.build().contains ("sf.parentId IS NULL"));

    auto* rock = dynamic_cast<AncestorFilteringItem*> (find (top, "Rock 'n' Roll Drums"));
    ASSERT_NE (rock, nullptr);
    EXPECT_EQ (rock->getId(), db.scalar ("SELECT id FROM SoundbankFolder WHERE name='Rock ''n'' Roll Drums'"));
    EXPECT_EQ (rock->getDescription(), "Rock 'n' Roll Drums");
    // With mixes and singles both off, the filter leaves type 2, the loops. Each folder item
    // carries this condition down, which is how deeper levels know to leave out folders without a
    // matching sample.
    EXPECT_EQ (rock->getAncestorCondition().text, "s.sampleType=2");
    EXPECT_EQ (describe (rock->getChildren()), juce::StringArray ("Loops")) << "Hits holds only one-shots";

    auto* loops = rock->getChildren().getObjectPointer (0);
    EXPECT_EQ (describe (loops->getChildren()), juce::StringArray ({ "Deep", "Kit A|samples" }));

    auto* kit = child (loops, "Kit A");
    EXPECT_EQ (describe (kit->getChildren()), juce::StringArray ({ "01drm090_Groove_1.wav", "02drm099_Groove_2.wav" }))
        << "a folder holding samples lists only them, not its subfolder Fills";

    auto* deep = child (loops, "Deep");
    EXPECT_EQ (describe (deep->getChildren()), juce::StringArray ("Deeper|samples"));
    EXPECT_EQ (namesOf (deep->getChildren()[0]->getChildren()), juce::StringArray ({ "04bse030_C_1.wav", "05bse125-a#_1.wav" }));

    auto* harbour = find (top, "Harbour Lights Grooves");
    // One Shots has no loop below it and is left out. Mixes stays because one of its two samples,
    // 08bse120_C_1.WAV, is a loop.
    EXPECT_EQ (describe (harbour->getChildren()), juce::StringArray ({ "Loops", "Mixes|samples" }));
    EXPECT_EQ (namesOf (child (harbour, "Mixes")->getChildren()), juce::StringArray ("08bse120_C_1.WAV")) << "the mix itself is type 1";
}

TEST_F (LibraryFilters, TempoAndTypedKeyLevelsReadTheirIndexesOnly)
{
    topLevel ({ &bpm });
    // A covering index holds each column the query needs, so SQLite answers without reading the
    // Sample table. Adding a column to the level's query that the index lacks would break this.
    EXPECT_TRUE (planOf (lastQuery).contains ("COVERING INDEX idx_Sample_bpmGroupLabel")) << planOf (lastQuery);

    const auto groups = topLevel ({ &bpm });
    auto* band = dynamic_cast<FilteringLibraryItem*> (find (groups, "120 - 130"));
    ASSERT_NE (band, nullptr);
    band->getChildren();
    // The listing of samples is held to less than the level: the text also matches a plan that
    // uses the index but reads the table rows as well.
    EXPECT_TRUE (planOf (band->getSampleQuery()).contains ("INDEX idx_Sample_bpmGroupLabel")) << planOf (band->getSampleQuery());

    // Both flags off give a condition on a single sample type, so the index that starts with
    // sampleType can find the type and read its keys in order.
    sampleType.mixes = sampleType.singles = false;
    topLevel ({ &sampleType, &key });
    EXPECT_TRUE (planOf (lastQuery).contains ("COVERING INDEX idx_Sample_sampleType_key")) << planOf (lastQuery);
}
