#include "library/filters/LibraryConditionFilters.h"
#include "library/filters/LibraryFacetFilters.h"
#include "library/items/FilteringLibraryItem.h"
#include "library/items/SoundbankSample.h"
#include "tests/library/FilterFixture.h"
#include "tests/library/LandedSampleList.h"

#include <functional>
#include <set>

using sonivo::test::FilterFixture;

namespace
{
/** Every sample list of every chain, listed by the library and by the first query. */
class SampleListDifferential : public FilterFixture
{
protected:
    /** Walks every level of the chain down to its sample lists and compares each. */
    void compareBelow (SonivoLibraryItem* item, int& lists)
    {
        auto* level = dynamic_cast<FilteringLibraryItem*> (item);
        if (level == nullptr)
            return;

        if (level->getFilter () != nullptr && level->getFilter ()->getNext () != nullptr)
        {
            for (auto* child : level->getChildren ())
                compareBelow (child, lists);
            return;
        }

        SCOPED_TRACE (level->getUrl ());
        ++lists;
        SonivoLibraryItem::Array landed;
        appendSamplesOfQuery (sonivo::test::landedSampleListQuery (level->getSampleQuery ()), level,
                              landed);
        const auto& listed = level->getChildren ();

        ASSERT_EQ (listed.size (), landed.size ());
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

    static juce::String folderOf (SonivoLibraryItem& sample)
    {
        return sample.getUrl ().upToLastOccurrenceOf ("/", false, false);
    }

    static juce::String describe (SonivoLibraryItem& item)
    {
        auto& s = dynamic_cast<SoundbankSample&> (item);
        juce::StringArray fields;
        for (const auto& field :
             {s.getName (), juce::String (s.getId ()), s.getUrl (), s.instrAbbr, s.family,
              s.instrumentName, s.shortName, s.key, juce::String (s.bpm),
              juce::String ((int)s.isSingle), juce::String ((int)s.isConstructionKit),
              juce::String (s.soundbankId)})
            fields.add (field);
        return fields.joinIntoString ("|");
    }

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
    for (auto* item : top)
        for (auto* sample : item->getChildren ())
            EXPECT_NE (sample->getName (), "01bse120_C_1.wav");
}
} // namespace
