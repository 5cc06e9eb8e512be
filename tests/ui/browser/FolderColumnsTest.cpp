/*
 * Tests the browser's list area, where choosing a folder opens its content as a further column on
 * the right. The tests open folders, select rows or press keys through the fixture's helpers, then
 * check the open columns, their widths and selections, and the calls to the prelisten and sync
 * areas recorded in areas.calls. That record has to be cleared just before the step under test,
 * since opening and selecting may add to it as well. Layout tests call resized on the container to
 * finish animated moves before reading bounds, and tests that change the library call settle
 * before looking at the rebuilt columns.
 */
#include "tests/ui/browser/BrowserFixture.h"
#include "ui/browser/EmptyFolderOverlay.h"
#include "ui/browser/LibraryItemRowComponent.h"
#include "ui/foundation/drawing/MonoFonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace browserTest
{
namespace
{
// Adds a second calculation of the natural width, made from the font alone, so that the
// container's own figure is checked against one it had no part in.
class FolderColumnsTest : public BrowserFixture
{
protected:
    void SetUp () override
    {
        importBanks ();
        // A list area of 1000 gives 1000 / 35 = 28, which the limit brings down to 20.
        showBrowser (1001, 600); // a list area 1000 wide: rows of 20
    }

    /** The natural width worked out from the row font directly: the widest name measured up
        to its first ".wav", plus half the font height, rounded, plus 10; then the rest of the
        row's icon (a row height less 0.535 of it, rounded up) and two pixels for roundings. */
    static int expectedNaturalWidth (SonivoLibraryItem& parentItem, int rowHeight)
    {
        const float fontHeight = (float)rowHeight * 1.07f;
        const auto font = getMonoFontSecondary (fontHeight);
        int widest = 0;
        // Half the font height is added before rounding, once per name, so the widest name is
        // compared with its margin included. At a row height of 20 the font is 21.4 high and the
        // margin 10.7.
        for (auto* child : parentItem.getChildren ())
            widest = juce::jmax (
                widest, juce::roundToInt (
                            font.getStringWidthFloat (
                                child->getName ().upToFirstOccurrenceOf (".wav", false, false)) +
                            0.5f * fontHeight));
        // For a row of 20 this is 20 * 0.465 = 9.3, rounded up to 10, plus 2: 12 pixels. The
        // column is then 22 pixels wider than its widest rounded name.
        const int icon = (int)std::ceil (rowHeight * (1.0 - 0.535)) + 2;
        // A folder without children has no natural width at all; the fixed parts count only when
        // there is a name to show.
        return parentItem.getChildren ().isEmpty () ? 0 : widest + 10 + icon;
    }

    // Names the parent folder of each column from left to right. The root has an empty name, so
    // each expected list begins with an empty string.
    juce::StringArray columnNames ()
    {
        juce::StringArray names;
        for (int i = 0; i < container ().getNumColumns (); ++i)
            names.add (container ().getColumnParent (i)->getName ());
        return names;
    }
};

TEST_F (FolderColumnsTest, RowHeightIsAThirtyFifthOfTheWidthHalvedInBrowserOnlyModeAndAtMostTwenty)
{
    // The height is halved first and limited afterwards: 1400 / 35 = 40, halved 20, which the
    // limit leaves alone; the other order would give 10. Divisions drop the remainder, so 69 / 35
    // = 1 is halved to 0.
    const struct
    {
        int width;
        bool browserOnly;
        int expected;
    } cases[] = {{1400, true, 20}, {500, true, 7}, {1400, false, 20},
                 {500, false, 14}, {34, false, 0}, {69, true, 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + (c.browserOnly ? " browser only" : ""));
        browserOnlyMode ().value.set (c.browserOnly);
        EXPECT_EQ (container ().getRowHeight (0, c.width), c.expected);
    }

    // Below 35 pixels the columns still get rows one pixel high.
    browserOnlyMode ().value.set (false);
    screen->setSize (30, 600);
    ASSERT_GE (container ().getNumColumns (), 1);
    // The calculated height and the one given to the list box are kept apart: the first stays 0,
    // the second does not go below 1.
    EXPECT_EQ (container ().getCurrentRowHeight (), 0);
    EXPECT_EQ (column (0).getRowHeight (), 1);
}

TEST_F (FolderColumnsTest, AFolderChosenInTheFirstColumnReplacesTheSecondAndClosesTheRest)
{
    // Opening Kit leaves four columns, root included, so the next choice has two columns to close
    // as well as one to replace.
    openFolder ("Kit");
    ASSERT_EQ (columnNames (), juce::StringArray ({"", "Harbour Lights", "Loops", "Kit"}));

    selectRow (0, rowNamed (0, "Rock Drums"));
    EXPECT_EQ (columnNames (), juce::StringArray ({"", "Rock Drums"}));
    EXPECT_EQ (column (1).getNumSelectedRows (), 0);
    // Closed columns have to leave the container as child components; hiding them would still
    // count four here.
    EXPECT_EQ (container ().getChildren ().size (), 2);
}

TEST_F (FolderColumnsTest, ColumnWidthsFollowTheNaturalWidthsAndTheSelection)
{
    const int w = container ().getWidth ();
    // The expected numbers below hold only for this width and row height, so both are made sure of
    // first.
    ASSERT_EQ (w, 1000);
    ASSERT_EQ (container ().getCurrentRowHeight (), 20);

    // Two columns: the second takes what the first's natural width leaves.
    selectRow (0, rowNamed (0, "Harbour Lights"));
    ASSERT_EQ (container ().getNumColumns (), 2);
    // Worked out from the column's parent item and so independent of the container's figure, which
    // is compared with it on the next line.
    const int natural0 = expectedNaturalWidth (*container ().getColumnParent (0), 20);
    EXPECT_EQ (container ().getNaturalWidth (0), natural0);
    EXPECT_EQ (column (0).getBounds (),
               juce::Rectangle<int> (0, 0, natural0, screen->getListArea ().getHeight ()));
    EXPECT_EQ (column (1).getX (), natural0);
    EXPECT_EQ (column (1).getWidth (), w - natural0);

    // Three columns with the selection in the second: the first two keep their natural
    // widths, the third takes the rest.
    selectRow (1, rowNamed (1, "Loops"));
    ASSERT_EQ (container ().getNumColumns (), 3);
    const int natural1 = expectedNaturalWidth (*container ().getColumnParent (1), 20);
    container ().resized (); // settles the animated moves at once
    EXPECT_EQ (column (0).getWidth (), natural0);
    EXPECT_EQ (column (1).getWidth (), natural1);
    // Only the last column stretches: it begins where the natural widths of the others end and
    // fills the rest up to w.
    EXPECT_EQ (column (2).getX (), natural0 + natural1);
    EXPECT_EQ (column (2).getWidth (), w - natural0 - natural1);
}

TEST_F (FolderColumnsTest, EveryNameReadsWholeInAColumnAtItsNaturalWidth)
{
    // Columns 0 and 3 keep their natural widths (the selection is in the last column); with
    // Vivaro selection on, the first column's soundbank rows also hold a check box.
    openFolder ("Kit");
    // With the selection in the last column, columns 0 and 3 are the ones whose widths can be
    // compared; the loop below relies on it.
    selectRow (3, 0);
    auto* vivaro = root->findParameter ("VivaroSelectionOnOff");
    ASSERT_NE (vivaro, nullptr);

    // Widths of different size bring different row heights and so different fonts: a list area of
    // 1000 has rows of 20, one of 420 would have 420 / 35 = 12. The rounding in the natural width
    // is thus tried at several sizes, with and without the check box.
    const struct
    {
        int width;
        bool vivaroSelection;
    } cases[] = {{1001, false}, {1001, true}, {700, false}, {560, true}, {420, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + (c.vivaroSelection ? " vivaro" : ""));
        vivaro->getValue ()->setAsBool (c.vivaroSelection);
        screen->setSize (c.width, 600);
        sonivo::test::pumpMessagesFor (30);
        container ().resized (); // settles the animated moves at once
        const int rowHeight = container ().getCurrentRowHeight ();
        ASSERT_GT (rowHeight, 0);
        // Has to be the same font as the one the rows are measured with, 1.07 times the current
        // row height, or the comparison below means nothing.
        const auto font = getMonoFontSecondary ((float)rowHeight * 1.07f);

        for (int k : {0, 3})
        {
            // A precondition for the rows: in a column wider or narrower than its natural width, a
            // name that fits or does not fit says nothing about that width.
            ASSERT_EQ (column (k).getWidth (), container ().getNaturalWidth (k)) << k;
            int checked = 0;
            for (int r = 0; r < model (k).getNumRows (); ++r)
            {
                // The list box has components only for rows on screen and returns null for the
                // others.
                auto* row = dynamic_cast<LibraryItemRowComponent*> (
                    column (k).getComponentForRowNumber (r));
                if (row == nullptr)
                    continue; // not on screen
                ++checked;
                const auto text = row->getText ();
                EXPECT_GE (
                    (float)row->getPartBounds (LibraryItemRowComponent::textPart).getWidth (),
                    font.getStringWidthFloat (text))
                    << "column " << k << ": " << text;
            }
            // Rows off screen are passed over, so without this count a column with no row on
            // screen would pass unchecked.
            EXPECT_GT (checked, 0) << k;
        }
    }
    vivaro->getValue ()->setAsBool (false);
}

TEST_F (FolderColumnsTest, TheWidestRowIsFoundOncePerListAndAliasFlagWithWidthsUnchanged)
{
    // The folder is opened and a row selected before counting starts, so the first measurement of
    // each list is already included in the starting figure.
    openFolder ("Big");
    selectRow (3, 0);
    auto* alias = root->findParameter ("ShowAliasNamesOnOff");
    ASSERT_NE (alias, nullptr);

    // Adds up the counts of all open columns. Totals can be compared only while the same columns
    // stay open, so the test opens and closes none after this.
    const auto countMeasures = [this]
    {
        int total = 0;
        for (int i = 0; i < container ().getNumColumns (); ++i)
            total += model (i).getMeasureCount ();
        return total;
    };

    // Taken before the widths are read, so asking for the natural widths has to be free of new
    // measurements too.
    const int before = countMeasures ();
    const auto widths = [this]
    {
        juce::Array<int> result;
        for (int i = 0; i < container ().getNumColumns (); ++i)
            result.add (container ().getNaturalWidth (i));
        return result;
    };
    const auto plainWidths = widths ();

    // Twenty resizes that go four times through 900, 910, 920, 930 and 940, then back to the first
    // width. The rows stay 20 high throughout, as 900 / 35 = 25 is still above the limit, so
    // neither the font nor the widths should change.
    for (int i = 0; i < 20; ++i)
        screen->setSize (900 + 10 * (i % 5), 600);
    screen->setSize (1001, 600);
    EXPECT_EQ (countMeasures (), before);
    EXPECT_EQ (widths (), plainWidths);
    EXPECT_EQ (container ().getNaturalWidth (3),
               expectedNaturalWidth (*container ().getColumnParent (3), 20));

    // The alias flag measures each list once more; switching back measures nothing.
    alias->getValue ()->setAsBool (true);
    container ().resized ();
    // The figure after the first use of the alias names, and the one that must still hold after
    // switching off and on again.
    const int withAlias = countMeasures ();
    EXPECT_GT (withAlias, before);
    alias->getValue ()->setAsBool (false);
    for (int i = 0; i < 5; ++i)
        container ().resized ();
    // The second switch to alias names has to find the earlier result. The single comparison that
    // follows therefore covers the way back to plain names and this return as well.
    alias->getValue ()->setAsBool (true);
    container ().resized ();
    EXPECT_EQ (countMeasures (), withAlias);
    alias->getValue ()->setAsBool (false);
    EXPECT_EQ (widths (), plainWidths);
}

TEST_F (FolderColumnsTest, AnEmptyUserbankColumnShowsTheHintOnceHoweverOftenResized)
{
    selectRow (0, 0); // "USERBANKS"
    ASSERT_EQ (container ().getNumColumns (), 2);
    ASSERT_EQ (model (1).getNumRows (), 0);

    // Ten sizes from 700 by 400 up to 970 by 490; each one lays the column out again and so has a
    // chance to add a second hint.
    for (int i = 0; i < 10; ++i)
        screen->setSize (700 + 30 * i, 400 + 10 * i);

    // Counted over the children directly, since findIn returns one overlay and could not reveal a
    // second.
    int overlays = 0;
    for (auto* child : column (1).getChildren ())
        overlays += dynamic_cast<EmptyFolderOverlay*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (overlays, 1);

    auto* overlay = EmptyFolderOverlay::findIn (column (1));
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getText ().getText (), "CREATE USERBANK\nCtrl + Click or Right Click here");
    EXPECT_EQ (overlay->getBounds (), column (1).getLocalBounds ());
    // Both start as true, so the false checked below must come from the overlay. Clicks then go
    // through the hint to the list under it, where the right click its text asks for is handled.
    bool clicks = true, childClicks = true;
    overlay->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_EQ (EmptyFolderOverlay::findIn (column (0)), nullptr);

    // The overlay goes with its column.
    juce::Component::SafePointer<EmptyFolderOverlay> watched (overlay);
    // Choosing another folder replaces column 1. The safe pointer turns null when its component is
    // deleted, so this tells a deleted overlay from one that was only detached.
    selectRow (0, rowNamed (0, "Rock Drums"));
    EXPECT_EQ (watched.getComponent (), nullptr);
}

TEST_F (FolderColumnsTest, SelectionsReachThePrelistenAreaThenTheSyncArea)
{
    openFolder ("Kit");
    areas.calls.clear ();

    // Both ends belong to the range, so rows 0, 1 and 2 are selected: three items.
    column (3).selectRangeOfRows (0, 2);
    ASSERT_FALSE (areas.calls.empty ());
    // Only the last two calls count, whatever the selection reported before them. Both references
    // point into areas.calls and must not be used after the record is cleared further down.
    const auto& lastPrelisten = areas.calls[areas.calls.size () - 2];
    const auto& lastSync = areas.calls.back ();
    EXPECT_EQ (lastPrelisten.area, "prelisten");
    EXPECT_EQ (lastSync.area, "sync");

    auto& kit = *container ().getColumnParent (3);
    // The expected lists are built from the folder's own children, in row order, so the order of
    // the URLs and ids handed on is checked as well.
    juce::StringArray urls;
    juce::Array<juce::int64> ids;
    for (int i = 0; i < 3; ++i)
    {
        urls.add (kit.getChildren ()[i]->getUrl ());
        ids.add (kit.getChildren ()[i]->getId ());
    }
    EXPECT_EQ (lastPrelisten.urls, urls);
    EXPECT_EQ (lastPrelisten.ids, ids);
    EXPECT_EQ (lastSync.urls, urls);
    EXPECT_EQ (container ().getSelectedUrls (), urls);

    // Choosing a folder hands on empty lists.
    areas.calls.clear ();
    selectRow (2, rowNamed (2, "Big"));
    // A folder makes exactly one call to each area, so what the earlier samples left there is
    // replaced by nothing.
    ASSERT_EQ (areas.calls.size (), 2u);
    EXPECT_TRUE (areas.calls[0].urls.isEmpty ());
    EXPECT_TRUE (areas.calls[1].ids.isEmpty ());
}

TEST_F (FolderColumnsTest, ALibraryChangeReopensTheRememberedPathAndSelectionHandingOnNothing)
{
    openFolder ("Kit");
    selectRow (3, 1);
    // A copy of the URL, which can still be compared after the library has rebuilt its content.
    const auto url = container ().getSelectedUrls ()[0];
    areas.calls.clear ();

    library->updateLibraryContent ();
    settle ();

    EXPECT_EQ (columnNames (), juce::StringArray ({"", "Harbour Lights", "Loops", "Kit"}));
    ASSERT_EQ (column (3).getNumSelectedRows (), 1);
    EXPECT_TRUE (column (3).isRowSelected (1));
    EXPECT_EQ (container ().getSelectedUrls (), juce::StringArray (url));
    // The row is selected again, yet neither area hears of it: restoring is not a new choice by
    // the user, and a change in the library must not hand the sample on a second time.
    EXPECT_TRUE (areas.calls.empty ());
}

TEST_F (FolderColumnsTest, RevealingASampleTheFiltersHideClearsThemAndHandsOnItsOneUrlAndId)
{
    auto sample = library->getItemForUrl ("sonivo:Harbour Lights/Loops/Kit/02bse100_C_1.wav");
    ASSERT_NE (sample, nullptr);

    // No sample is given a tag in this test, so the Tags filter leaves this one out of the lists.
    library->getFilterOptions ()->addActiveFilter ("Tags");
    library->updateLibraryContent ();
    settle ();
    host.updateScreenLayout (0, true);
    host.updateScreenLayout (1, false); // the loop editor alone
    // Makes sure that screen 1 is really hidden, as otherwise finding it shown after the reveal
    // would prove nothing.
    ASSERT_FALSE (host.isScreenShown (1));
    areas.calls.clear ();

    container ().revealItem (sample->getUrl ());

    EXPECT_TRUE (library->getFilterOptions ()->getActiveFilters ().isEmpty ());
    EXPECT_TRUE (host.isScreenShown (1));
    EXPECT_EQ (columnNames (), juce::StringArray ({"", "Harbour Lights", "Loops", "Kit"}));
    ASSERT_EQ (column (3).getNumSelectedRows (), 1);
    EXPECT_TRUE (column (3).isRowSelected (1));
    // Two calls in all, prelisten before sync, although several columns were opened on the way:
    // only the final selection is handed on.
    ASSERT_EQ (areas.calls.size (), 2u);
    EXPECT_EQ (areas.calls[0].area, "prelisten");
    EXPECT_EQ (areas.calls[0].urls, juce::StringArray (sample->getUrl ()));
    EXPECT_EQ (areas.calls[0].ids, juce::Array<juce::int64>{sample->getId ()});
    EXPECT_EQ (areas.calls[1].area, "sync");
    EXPECT_EQ (areas.calls[1].ids, juce::Array<juce::int64>{sample->getId ()});
}

TEST_F (FolderColumnsTest, RevealingAFolderTheFiltersHideClearsThemAndOpensItsPath)
{
    library->getFilterOptions ()->addActiveFilter ("Tags");
    library->updateLibraryContent ();
    settle ();
    areas.calls.clear ();

    container ().revealItem ("sonivo:Harbour Lights/Loops/Kit");

    EXPECT_TRUE (library->getFilterOptions ()->getActiveFilters ().isEmpty ());
    EXPECT_EQ (columnNames (), juce::StringArray ({"", "Harbour Lights", "Loops", "Kit"}));
    // The folder itself has become the parent of the last column, in which nothing is selected; a
    // revealed sample would have its row selected there.
    EXPECT_EQ (column (3).getNumSelectedRows (), 0);
    EXPECT_TRUE (container ().getSelectedIds ().isEmpty ());
}

TEST_F (FolderColumnsTest, RevealKeepsFiltersThatListTheItemAndClearsThemOtherwise)
{
    const juce::String kick = "sonivo:Harbour Lights/Loops/Kit/01drm090_Groove_1.wav";
    const juce::String bass = "sonivo:Harbour Lights/Loops/Kit/02bse100_C_1.wav";
    // Only the kick sample gets a tag. With the Tags filter on it is listed under a folder named
    // after the tag, while the bass sample is not listed at all, which gives the cases one item
    // the filter shows and one it hides.
    library->setSampleTags ({library->getItemForUrl (kick)->getId ()}, "kick");

    // filtersKept is compared with whether Tags is active afterwards, so it is false both for a
    // filter that was cleared and for the case that never set one. The columns are those of the
    // path in use: the tag's when the filter stays, the bank's when it goes.
    const struct
    {
        const char* name;
        bool tagsFilter;
        juce::String url;
        bool filtersKept;
        juce::StringArray columns;
        juce::String selectedName; ///< the selected row of the last column; empty: none
    } cases[] = {
        {"no filters: the path is opened", false, bass, false,
         {"", "Harbour Lights", "Loops", "Kit"}, "02bse100_C_1.wav"},
        {"a filter that lists the sample stays", true, kick, true, {"", "kick", "Kit"},
         "01drm090_Groove_1.wav"},
        {"a filter that hides the sample is cleared", true, bass, false,
         {"", "Harbour Lights", "Loops", "Kit"}, "02bse100_C_1.wav"},
        {"an unknown URL clears the filters and the selection", true,
         "sonivo:Harbour Lights/Loops/Gone/x.wav", false, {""}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A remembered selection elsewhere, which revealing replaces.
        library->getFilterOptions ()->clearChoiceItems ();
        library->updateLibraryContent ();
        settle ();
        // Big is opened while no filter is on, because the filter would change the path to it.
        // Only then is Tags added.
        openFolder ("Big");
        selectRow (3, 4);
        if (c.tagsFilter)
            library->getFilterOptions ()->addActiveFilter ("Tags");
        library->updateLibraryContent ();
        settle ();
        // Setting up the case makes calls of its own; from here on the record holds only what the
        // reveal causes.
        areas.calls.clear ();

        container ().revealItem (c.url);
        settle (); // the library's change messages rebuild with what reveal left selected

        EXPECT_EQ (library->getFilterOptions ()->isActive ("Tags"), c.filtersKept);
        EXPECT_EQ (columnNames (), c.columns);
        // The revealed sample always belongs in the last column, or, for the unknown URL, the root
        // is the only column left.
        auto& last = column (container ().getNumColumns () - 1);
        if (c.selectedName.isEmpty ())
        {
            EXPECT_EQ (last.getNumSelectedRows (), 0);
            EXPECT_TRUE (container ().getSelectedUrls ().isEmpty ());
            // With nothing found there is nothing to hand on, not even empty lists, unlike the
            // choice of a folder.
            EXPECT_TRUE (areas.calls.empty ());
        }
        else
        {
            ASSERT_EQ (last.getNumSelectedRows (), 1);
            EXPECT_EQ (last.getSelectedRow (), rowNamed (container ().getNumColumns () - 1, c.selectedName));
            const auto id = library->getItemForUrl (c.url)->getId ();
            // One call to each area. As the rebuild has already run by now, the count also shows
            // that restoring the selection added none.
            ASSERT_EQ (areas.calls.size (), 2u);
            for (const auto& call : areas.calls)
            {
                EXPECT_EQ (call.urls, juce::StringArray (c.url));
                EXPECT_EQ (call.ids, juce::Array<juce::int64>{id});
            }
        }
    }
}

// The return value matters as much as the effect: true means the key was consumed, false leaves it
// to the list box. The last two checks call the listener directly to read that answer for keys
// that select nothing.
TEST_F (FolderColumnsTest, ArrowKeysMoveBetweenColumnsAndLeftInTheRootColumnIsConsumedOnly)
{
    openFolder ("Kit");

    // Left in the sample column deselects it and keeps it, closing nothing else.
    selectRow (3, 0);
    EXPECT_TRUE (pressKey (column (3), juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (container ().getNumColumns (), 4);
    EXPECT_EQ (column (3).getNumSelectedRows (), 0);

    // Right from the folder column selects the first row of the next one.
    EXPECT_TRUE (pressKey (column (2), juce::KeyPress (juce::KeyPress::rightKey)));
    // Row 0 is selected although it was deselected above, so moving right into a column makes its
    // own selection.
    EXPECT_TRUE (column (3).isRowSelected (0));

    // The root has no column to its left. The key is still reported as handled, but the selection
    // must be the same as before and the columns to the right must stay open.
    const auto selectedBefore = column (0).getSelectedRows ();
    EXPECT_TRUE (pressKey (column (0), juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (column (0).getSelectedRows (), selectedBefore);
    EXPECT_EQ (container ().getNumColumns (), 4);

    // Command keys pass the column's listener on to the list box.
    EXPECT_FALSE (column (3).getKeyListener ().keyPressed (
        juce::KeyPress ('A', juce::ModifierKeys::commandModifier, 'a'), &column (3)));
    // Letters re-announce the first row's item, selecting nothing new.
    EXPECT_TRUE (column (3).getKeyListener ().keyPressed (juce::KeyPress ('K'), &column (3)));
}
} // namespace
} // namespace browserTest
