// The library object: construction, soundbank list, content, filter chain and lookups.

#include "library/items/SoundbankFolder.h"
#include "library/sqlite/SQLiteConnectionPool.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/LibraryObjectFixture.h"

#include <thread>

namespace sonivo::test
{
namespace
{
juce::StringArray urlsOf (const SonivoLibraryItem::Array& items)
{
    juce::StringArray urls;
    for (auto* item : items)
        urls.add (item->getUrl());
    return urls;
}
} // namespace

using LibraryConstruction = LibraryObjectFixture;

TEST_F (LibraryConstruction, MissingFileGetsTablesDefaultRowsAndTheWorkingPool)
{
    ASSERT_TRUE (libraryFile().existsAsFile());
    // The library's file is also the default database, the one a transaction opens when it is
    // given no path.
    EXPECT_EQ (SQLiteDatabase::getDefaultPath(), libraryFile().getFullPathName());

    const auto tables = column ("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    // The loop asks for these tables and ignores others, so a further table does not break the
    // test.
    for (auto* table : { "Soundbank", "SoundbankFolder", "SampleAncestor", "Sample", "SampleTag", "Instrument",
                         "SoundbankGenre", "UserbankFolder", "Userbank", "UserbankSample", "VivaroPool",
                         "VivaroPoolSoundbank" })
        EXPECT_TRUE (tables.contains (table)) << table;

    EXPECT_GT (scalar ("SELECT count(*) FROM Instrument"), 0);
    EXPECT_GT (scalar ("SELECT count(*) FROM SoundbankGenre"), 0);
    EXPECT_EQ (column ("SELECT name FROM VivaroPool"), juce::StringArray ("WorkingPool"));
    EXPECT_EQ (library->getNumSoundbanks(), 0);
    // Index 0 is already past the end of an empty list and gives null.
    EXPECT_EQ (library->getSoundbank (0), nullptr);
}

TEST_F (LibraryConstruction, AnExistingPoolOfAnyNameKeepsTheWorkingPoolAway)
{
    // The library object goes first, so that the pool table is changed while none is using it and
    // the next construction meets the changed rows.
    library.reset();
    exec ("DELETE FROM VivaroPool; INSERT INTO VivaroPool VALUES (NULL, 'Mine', 0, 0);");
    library = makeLibrary();
    // One row of any name is enough: "Mine" stays alone, which shows that the check is for an
    // empty table and not for the name "WorkingPool".
    EXPECT_EQ (column ("SELECT name FROM VivaroPool"), juce::StringArray ("Mine"));

    // A second library over a file with the working pool adds nothing either.
    library.reset();
    exec ("DELETE FROM VivaroPool;");
    library = makeLibrary();
    // The first construction adds the pool to the emptied table, the second has to find it there.
    // The new library is made before the assignment lets the old one go, so both are alive for a
    // moment.
    library = makeLibrary();
    EXPECT_EQ (column ("SELECT name FROM VivaroPool"), juce::StringArray ("WorkingPool"));
}

TEST_F (LibraryConstruction, TheListStaysEmptyUntilReloaded)
{
    import (makeHarbourLightsBank(), "harbour.sonivo");
    library = makeLibrary();
    // The imported soundbank is already in the file at this point; construction alone does not
    // read it into the list.
    EXPECT_EQ (library->getNumSoundbanks(), 0);
    library->reloadSoundbankList();
    EXPECT_EQ (library->getNumSoundbanks(), 1);
}

TEST_F (LibraryConstruction, OnceOpenItReadsItsFileIntoTheTwoHandlesTheNextTransactionsBorrow)
{
    import (makeHarbourLightsBank(), "harbour.sonivo");
    // Drops the idle handles left by the import, so that warm ones found below come from the new
    // library and not from earlier work.
    SQLiteConnectionPool::closeIdle();
    library = makeLibrary();
    library->reloadSoundbankList();

    // Warming up goes on beside the test, so it is polled every 5 ms for at most ten seconds. The
    // assertion after the loop tells a finished warm-up from one that ran out of time.
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    while (library->isWarmingUp() && juce::Time::getMillisecondCounter() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_FALSE (library->isWarmingUp());

    // Two at once, as the message thread and the column loader take them.
    SQLiteTransaction first, second;
    // Both transactions are alive here, so they cannot share a handle; one after the other might
    // borrow the same one and prove nothing about the second.
    EXPECT_TRUE (first.getConnection().isWarm());
    EXPECT_TRUE (second.getConnection().isWarm());
}

using LibraryContent = LibraryObjectFixture;

TEST_F (LibraryContent, SoundbankListAndLookups)
{
    // Imported in the reverse of title order, so that finding "Harbour Lights Grooves" at index 0
    // shows that the list is sorted and does not follow the ids.
    const auto rockId = import (bankB(), "rock.sonivo");
    const auto harbourId = import (makeHarbourLightsBank(), "harbour.sonivo");
    // A row whose title differs only in letter case, without an archive.
    exec ("INSERT INTO Soundbank VALUES (NULL, '/nowhere/x.sonivo', '9003', 'rock drums', '', 1);");
    library->reloadSoundbankList();

    // The row without an archive counts as well: the list holds what the table holds, whether or
    // not the file exists.
    ASSERT_EQ (library->getNumSoundbanks(), 3);
    EXPECT_EQ (library->getSoundbank (-1), nullptr);
    EXPECT_EQ (library->getSoundbank (3), nullptr);
    EXPECT_EQ (library->getSoundbank (0)->getTitle(), "Harbour Lights Grooves");
    EXPECT_EQ (library->findSoundbankById (rockId)->getTitle(), "Rock Drums");
    EXPECT_EQ (library->findSoundbankById (harbourId)->getTitle(), "Harbour Lights Grooves");
    EXPECT_EQ (library->findSoundbankById (999), nullptr);
    EXPECT_EQ (library->findSoundbankByTitle ("Rock Drums")->getId(), rockId);
    // Titles are compared with their case: "rock drums" finds the row inserted by hand, and "ROCK
    // DRUMS" matches neither of the two.
    EXPECT_NE (library->findSoundbankByTitle ("rock drums")->getId(), rockId);
    EXPECT_EQ (library->findSoundbankByTitle ("ROCK DRUMS"), nullptr);
}

TEST_F (LibraryContent, UnfilteredContentListsTheAvailableSoundbanks)
{
    import (makeHarbourLightsBank(), "harbour.sonivo");
    import (bankB(), "rock.sonivo");
    library->reloadSoundbankList();

    auto root = library->getRootItem();
    // The user banks come first, then an item with an empty URL that parts them from the
    // soundbanks, then the soundbanks in title order. Indexes into the children therefore start at
    // 2 for soundbanks.
    EXPECT_EQ (urlsOf (root->getChildren()),
               juce::StringArray ({ "userfolder:USERBANKS", "", "sonivo:Harbour Lights Grooves", "sonivo:Rock Drums" }));
    EXPECT_EQ (root->getChildren()[1]->getItemType(), SonivoLibraryItem::emptyItemType);
    EXPECT_EQ (library->getContentTitles(), juce::StringArray ("Library Content"));
    for (auto* child : root->getChildren())
        EXPECT_EQ (child->getParent(), root.get());

    // An archive that is gone leaves its soundbank out of the content at the next reload.
    files.file ("rock.sonivo").deleteFile();
    library->reloadSoundbankList();
    // The row stays in the list, so the count is still 2, while the content falls from four
    // children to three.
    EXPECT_EQ (library->getNumSoundbanks(), 2);
    EXPECT_EQ (root->getChildren().size(), 3);
    EXPECT_EQ (root->getChildren()[2]->getUrl(), "sonivo:Harbour Lights Grooves");
}

TEST_F (LibraryContent, FilterChainsGiveTheirLevelTitles)
{
    import (makeHarbourLightsBank(), "harbour.sonivo");
    import (bankB(), "rock.sonivo");
    exec ("UPDATE Sample SET rating=2 WHERE name='01drm090_Groove_1.wav';");
    library->reloadSoundbankList();
    // The options belong to the library; the test changes them in place, and the content follows
    // at the next updateLibraryContent().
    auto* options = library->getFilterOptions();

    struct Case
    {
        juce::StringArray names;
        juce::String search;
        juce::StringArray titles;
    };
    // The titles name the levels from the top down. "Instrument" brings two levels and "Sample
    // Type" none of its own. "Parent Folders" closes the chain in the cases without an instrument
    // level, except for "Favorites" alone, which keeps the plain library content.
    const Case cases[] = {
        { { "Favorites" }, {}, { "Library Content" } },
        { { "Show All" }, {}, { "Parent Folders" } },
        { { "Search" }, "drm", { "Parent Folders" } },
        { { "Instrument", "BPM" }, {}, { "Instrument Families", "Instruments", "BPM" } },
        { { "Sample Type", "Soundbank" }, {}, { "Soundbanks", "Parent Folders" } },
        { { "Key", "Genre" }, {}, { "Key", "Genres", "Parent Folders" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.names.joinIntoString (","));
        // The options outlive a case, so the choices of the one before are cleared first;
        // otherwise their levels would show up in the next titles.
        options->clearChoiceItems();
        for (const auto& name : c.names)
            options->addActiveFilter (name);
        if (c.search.isNotEmpty())
            options->getOption ("Search")->value.set (c.search);
        // Set in every case, also where "Favorites" is not among the names; the expected titles
        // show that the value alone adds no level.
        options->getOption ("Favorites")->value.set ("1 star");
        library->updateLibraryContent();
        EXPECT_EQ (library->getContentTitles(), c.titles);
    }

    // A search that matches nothing leaves the root empty: the no-results text.
    options->clearChoiceItems();
    options->getOption ("Search")->value.set ("no-such-sample-anywhere");
    library->updateLibraryContent();
    EXPECT_TRUE (library->getRootItem()->getChildren().isEmpty());
    EXPECT_EQ (library->getContentTitles(), juce::StringArray ("<No results found in library>"));
}

TEST_F (LibraryContent, FilteredLevelsShowOnlyAvailableSoundbanks)
{
    import (makeHarbourLightsBank(), "harbour.sonivo");
    import (bankB(), "rock.sonivo");
    library->reloadSoundbankList();
    library->getFilterOptions()->addActiveFilter ("Soundbank");
    library->updateLibraryContent();

    // Reads the root's children afresh on each call, so the same lambda serves before and after
    // the reload.
    auto names = [this]
    {
        juce::StringArray result;
        for (auto* item : library->getRootItem()->getChildren())
            result.add (item->getName());
        return result;
    };
    EXPECT_EQ (names(), juce::StringArray ({ "Harbour Lights Grooves", "Rock Drums" }));

    files.file ("harbour.sonivo").deleteFile();
    // No updateLibraryContent() follows: the reload by itself must bring the filtered level up to
    // date.
    library->reloadSoundbankList();
    EXPECT_EQ (names(), juce::StringArray ("Rock Drums"));
}

TEST_F (LibraryContent, ItemsAreFoundByUrlWithAndWithoutFilters)
{
    import (makeHarbourLightsBank(), "harbour.sonivo");
    import (bankB(), "rock.sonivo");
    library->reloadSoundbankList();

    const juce::String sampleUrl = "sonivo:Rock Drums/Loops/Bass/03bse100_C_1.wav";
    const auto sampleId = scalar ("SELECT id FROM Sample WHERE name='03bse100_C_1.wav'");

    auto unfiltered = library->getItemForUrl (sampleUrl);
    ASSERT_NE (unfiltered, nullptr);
    EXPECT_EQ (unfiltered->getId(), sampleId);
    // Without filters the tree item for a sample is the folder that contains it, not the sample
    // itself; the id passed is 0.
    EXPECT_EQ (library->findTreeItemForUrl (sampleUrl, 0)->getUrl(), "sonivo:Rock Drums/Loops/Bass");
    EXPECT_EQ (library->getItemForUrl ("sonivo:Rock Drums/Loops/Nope.wav"), nullptr);

    // findItemByUrl: the item whose URL begins the given one.
    auto& top = library->getRootItem()->getChildren();
    EXPECT_EQ (library->findItemByUrl (top, sampleUrl)->getUrl(), "sonivo:Rock Drums");
    // The match goes one way: "sonivo:Rock Drums" begins the sample's URL and is found, but
    // "sonivo:Ro" is shorter than any item's URL and finds nothing, even though an item starts
    // with it.
    EXPECT_EQ (library->findItemByUrl (top, "sonivo:Ro"), nullptr);
    SonivoLibraryItem::Array none;
    EXPECT_EQ (library->findItemByUrl (none, sampleUrl), nullptr);

    library->getFilterOptions()->addActiveFilter ("Instrument");
    library->updateLibraryContent();

    // The lookup by URL must give the same sample whatever levels the filters have put into the
    // tree.
    auto filtered = library->getItemForUrl (sampleUrl);
    ASSERT_NE (filtered, nullptr);
    EXPECT_EQ (filtered->getId(), sampleId);

    // With filters on, the sample is revealed under its instrument level.
    auto node = library->findTreeItemForUrl (sampleUrl, sampleId);
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->getItemType(), SonivoLibraryItem::filterItemType);
    bool listsSample = false;
    // Compared by id, since the point is that this very sample is listed under the node found.
    for (auto* child : node->getChildren())
        listsSample = listsSample || child->getId() == sampleId;
    EXPECT_TRUE (listsSample) << node->getUrl();
    // "Instrument" makes two levels, families and then instruments, so the node that lists the
    // sample must lie below a family and not directly under the root.
    EXPECT_NE (node->getParent(), library->getRootItem().get());
}

TEST_F (LibraryContent, SampleItemsAreMadeFromTheirUrl)
{
    import (bankB(), "rock.sonivo");
    // The soundbank list has not been reloaded since the import, so the item has to come from the
    // stored rows and not from the list in memory.
    auto item = library->createSampleItemForUrl ("sonivo:Rock Drums/Loops/Kit/01drm090_Groove_1.wav");
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getName(), "01drm090_Groove_1.wav");
    EXPECT_TRUE (item->isSample());
    EXPECT_EQ (library->createSampleItemForUrl ("sonivo:Rock Drums/Loops/Kit/none.wav"), nullptr);
}

TEST_F (LibraryContent, ChangeMessagesAreCoalesced)
{
    import (bankB(), "rock.sonivo");
    // Called for its effect: it uses up the messages still pending from the setup and the import,
    // so the next count starts from zero.
    countChangeCallbacks();

    library->updateLibraryContent();
    library->reloadSoundbankList();
    EXPECT_TRUE (library->createVivaroPool ("Live", true));
    EXPECT_TRUE (library->renameVivaroPool ("Live", "Stage"));
    // Four calls in a row, a content update, a reload, a new pool and its renaming, must reach the
    // listener as a single callback.
    EXPECT_EQ (countChangeCallbacks(), 1);

    // Edits that send nothing.
    library->setSampleRating ({ 1 }, 3);
    library->optimize();
    // The count above has already taken the earlier message, so 0 here speaks for the rating and
    // the optimizing alone.
    EXPECT_EQ (countChangeCallbacks(), 0);
}
} // namespace sonivo::test
