#include "library/items/ChildLoad.h"
#include "library/items/FilteringLibraryItem.h"
#include "library/items/SoundbankSample.h"
#include "library/sqlite/SQLiteInterruption.h"
#include "tests/library/LandedSampleList.h"
#include "tests/library/LibraryObjectFixture.h"
#include "tests/library/SampleRowText.h"

#include <set>
#include <thread>

using sonivo::test::LibraryObjectFixture;

namespace
{
/** The library with both test soundbanks, tags and ratings, whose content every filter
    combination of the filter bar builds two ways: each level loaded where it is asked for (the
    road the browser took so far), and each level's load run on a thread of its own and adopted
    afterwards (the road of large levels now). */
class ChildLoadRoads : public LibraryObjectFixture
{
protected:
    ChildLoadRoads()
    {
        import (sonivo::test::makeHarbourLightsBank(), "harbour.sonivo");
        import (bankB(), "rock.sonivo");
        exec ("INSERT INTO SampleTag (sampleId, tag) SELECT id, 'Tom''s pick' FROM Sample"
              " WHERE name IN ('01bse120_C_1.wav', '01drm090_Groove_1.wav');"
              "INSERT INTO SampleTag (sampleId, tag) SELECT id, 'dark' FROM Sample"
              " WHERE name IN ('01bse120_C_1.wav', '02bse120-a#_2.wav', '04bse125-a#_1.wav');"
              "UPDATE Sample SET rating=5 WHERE name='01bse120_C_1.wav';"
              "UPDATE Sample SET rating=3 WHERE name='02drm099_Groove_2.wav';"
              "UPDATE Sample SET rating=1 WHERE name='04pno090Dm.wav';");
    }

    /** The item's children, read by its load on another thread and then adopted here. */
    static SonivoLibraryItem::Array& loadOnAnotherThread (SonivoLibraryItem& item)
    {
        if (auto load = item.createChildLoad())
        {
            std::thread reader ([&load] { load->run(); });
            reader.join();
            EXPECT_TRUE (load->adopt());
        }
        EXPECT_TRUE (item.hasLoadedChildren());
        return item.getChildren();
    }

    /** A row as the browser shows it: a level's name, whether it lists samples and the count
        beside it, or a sample's every field. */
    static juce::String describeRow (SonivoLibraryItem& item)
    {
        if (item.isSample())
            return sonivo::test::describeSampleRow (item);
        const auto* level = dynamic_cast<FilteringLibraryItem*> (&item);
        return item.getName() + "|" + juce::String ((int) item.containsSamples()) + "|"
               + juce::String (level != nullptr ? level->getLevelRows() : -1) + "|" + item.getUrl();
    }

    /** Both roads, level by level down to the samples: the same rows in the same order. */
    void compareRoads (SonivoLibraryItem& viaThread, SonivoLibraryItem& inPlace, int& levels)
    {
        auto& loaded = loadOnAnotherThread (viaThread);
        auto& listed = inPlace.getChildren();
        SCOPED_TRACE (inPlace.getUrl());
        ASSERT_EQ (loaded.size(), listed.size());
        ++levels;
        for (int i = 0; i < loaded.size(); ++i)
        {
            EXPECT_EQ (describeRow (*loaded[i]), describeRow (*listed[i])) << "row " << i;
            if (! loaded[i]->isSample())
                compareRoads (*loaded[i], *listed[i], levels);
        }
        compareWithTheFirstQuery (inPlace);
    }

    /** A filter level's samples against the list the first query gave: the same folder at
        every position, the same rows per folder. */
    static void compareWithTheFirstQuery (SonivoLibraryItem& item)
    {
        auto* level = dynamic_cast<FilteringLibraryItem*> (&item);
        if (level == nullptr || ! level->getFiltersBelow().isEmpty())
            return;
        SonivoLibraryItem::Array landed;
        appendSamplesOfQuery (sonivo::test::landedSampleListQuery (level->getSampleQuery()), level, landed);
        auto& listed = level->getChildren();
        ASSERT_EQ (listed.size(), landed.size());
        std::multiset<juce::String> listedRows, landedRows;
        for (int i = 0; i < listed.size(); ++i)
        {
            EXPECT_EQ (sonivo::test::folderOfSample (*listed[i]), sonivo::test::folderOfSample (*landed[i]));
            listedRows.insert (sonivo::test::describeSampleRow (*listed[i]));
            landedRows.insert (sonivo::test::describeSampleRow (*landed[i]));
        }
        EXPECT_EQ (listedRows, landedRows);
    }

    void setFilters (const juce::StringArray& names, const juce::StringPairArray& values)
    {
        auto* options = library->getFilterOptions();
        options->clearChoiceItems();
        for (const auto& key : values.getAllKeys())
            options->getOption (key)->value.set (values[key]);
        for (const auto& name : names)
            options->addActiveFilter (name);
    }
};
} // namespace

TEST_F (ChildLoadRoads, EveryFilterCombinationShowsTheSameRowsLoadedOnAnotherThreadAsLoadedInPlace)
{
    const struct
    {
        const char* name;
        juce::StringArray filters;
        std::vector<std::pair<const char*, const char*>> values;
    } combinations[] = {
        { "no filter", {}, {} },
        { "BPM", { "BPM" }, {} },
        { "Key", { "Key" }, {} },
        { "Soundbank", { "Soundbank" }, {} },
        { "Genre", { "Genre" }, {} },
        { "Tags", { "Tags" }, {} },
        { "Instrument", { "Instrument" }, {} },
        { "Instrument, BPM", { "Instrument", "BPM" }, {} },
        { "Key, Tags", { "Key", "Tags" }, {} },
        { "Favorites (the folder tree)", { "Favorites" }, { { "Favorites", "1 star" } } },
        { "Favorites, Key", { "Favorites", "Key" }, { { "Favorites", "3 stars" } } },
        { "Loops, Key", { "Sample Type", "Key" }, { { "Sample Type", "Loops" } } },
        { "Folder Type", { "Folder Type" }, {} },
        { "Search", { "Search" }, { { "Search", "o" } } },
        { "Search, Genre", { "Search", "Genre" }, { { "Search", "bs" } } },
        { "Search, Favorites", { "Search", "Favorites" }, { { "Search", "a" }, { "Favorites", "1 star" } } },
    };

    for (const auto& c : combinations)
    {
        SCOPED_TRACE (c.name);
        juce::StringPairArray values;
        for (const auto& [option, value] : c.values)
            values.set (option, value);
        setFilters (c.filters, values);

        // The road of large levels: the content set up, then read by its load elsewhere (over
        // soundbank folders read from the file, not those the imports made).
        library->reloadSoundbankList();
        library->getLibraryContent();
        const SonivoLibraryItem::Ptr threadRoot (library->getRootItem());
        SonivoLibraryItem::Array viaThread (loadOnAnotherThread (*threadRoot));

        // The road so far, on a content of its own (fresh soundbank folders too).
        library->reloadSoundbankList();
        SonivoLibraryItem::Array inPlace (library->getRootItem()->getChildren());

        ASSERT_EQ (viaThread.size(), inPlace.size());
        ASSERT_FALSE (inPlace.isEmpty());
        int levels = 0;
        for (int i = 0; i < inPlace.size(); ++i)
        {
            EXPECT_EQ (describeRow (*viaThread[i]), describeRow (*inPlace[i])) << "top row " << i;
            EXPECT_EQ (viaThread[i]->getParent(), library->getRootItem().get());
            if (! inPlace[i]->isSample() && inPlace[i]->getItemType() != SonivoLibraryItem::userbankFolderType)
                compareRoads (*viaThread[i], *inPlace[i], levels);
        }
        EXPECT_GT (levels, 0);
    }
}

TEST_F (ChildLoadRoads, ALoadFindingTheChildrenAlreadyInPlaceLeavesThemAndAnInterruptedOneLeavesNone)
{
    library->getFilterOptions()->addActiveFilter ("Key");
    library->updateLibraryContent();
    auto& keys = library->getRootItem()->getChildren();
    ASSERT_GE (keys.size(), 2);

    // Loaded in place while the load ran elsewhere: the item keeps the list it has.
    auto load = keys[0]->createChildLoad();
    ASSERT_NE (load, nullptr);
    std::thread reader ([&load] { load->run(); });
    reader.join();
    const SonivoLibraryItem::Ptr firstInPlace (keys[0]->getChildren().getFirst());
    EXPECT_FALSE (load->adopt());
    EXPECT_EQ (keys[0]->getChildren().getFirst(), firstInPlace);

    // Interrupted: nothing is adopted and the item loads again when asked.
    std::atomic<bool> interrupted { true };
    auto stopped = keys[1]->createChildLoad();
    std::thread stoppedReader ([&]
                               {
                                   const SQLiteInterruption::Scope scope (interrupted);
                                   stopped->run();
                               });
    stoppedReader.join();
    EXPECT_TRUE (stopped->wasInterrupted());
    EXPECT_FALSE (stopped->adopt());
    EXPECT_FALSE (keys[1]->hasLoadedChildren());
    EXPECT_FALSE (keys[1]->getChildren().isEmpty());
}

TEST_F (ChildLoadRoads, AContentSetUpAgainMakesTheLoadOfTheOneBeforeFindNothingToGiveItsChildrenTo)
{
    library->getFilterOptions()->addActiveFilter ("Key");
    library->getLibraryContent();
    auto root = library->getRootItem();
    EXPECT_FALSE (root->hasLoadedChildren());
    auto keysLoad = root->createChildLoad();
    keysLoad->run();

    library->getFilterOptions()->addActiveFilter ("Genre");
    library->getLibraryContent();
    EXPECT_FALSE (keysLoad->adopt());
    EXPECT_FALSE (root->hasLoadedChildren());
    EXPECT_EQ (library->getContentTitles(), juce::StringArray ({ "Key", "Genres", "Parent Folders" }));
}
