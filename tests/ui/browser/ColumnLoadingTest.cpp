#include "tests/ui/browser/BrowserFixture.h"

#include <gtest/gtest.h>

namespace browserTest
{
namespace
{
/** The browser over the Key filter, where every level counts as large when the test lowers
    the container's bound (1 row): each load then runs on the column loader's thread. */
class ColumnLoadingTest : public BrowserFixture
{
protected:
    void SetUp () override
    {
        importBanks ();
        showBrowser (1001, 600);
        library->getFilterOptions ()->addActiveFilter ("Key");
        library->updateLibraryContent ();
        settle ();
    }

    juce::StringArray rowNames (int columnIndex)
    {
        juce::StringArray names;
        for (int row = 0; row < model (columnIndex).getNumRows (); ++row)
            names.add (model (columnIndex).getItemForRow (row)->getName ());
        return names;
    }

    juce::StringArray columnNames ()
    {
        juce::StringArray names;
        for (int i = 0; i < container ().getNumColumns (); ++i)
            names.add (container ().getColumnParent (i)->getName ());
        return names;
    }

    bool settleLoads ()
    {
        settle (); // change messages first
        return sonivo::test::pumpMessagesUntil ([this] { return !container ().isLoading (); });
    }

    /** Whether the column's first row band shows text in the row colour. */
    bool firstRowShowsText (int columnIndex)
    {
        auto& box = column (columnIndex);
        const auto image = box.createComponentSnapshot (box.getLocalBounds ());
        for (int y = 0; y < juce::jmin (image.getHeight (), box.getRowHeight ()); ++y)
            for (int x = 2; x < image.getWidth () - 2; ++x)
                if (image.getPixelAt (x, y).getBrightness () > 0.5f)
                    return true;
        return false;
    }
};
} // namespace

TEST_F (ColumnLoadingTest, ALargeLevelOpensLoadingAndFillsWithTheRowsALoadInPlaceGives)
{
    // In place first: the keys and the second key's folders (the first stays selected, so
    // the rebuild below reopens its column).
    const auto keys = rowNames (0);
    ASSERT_GE (keys.size (), 2);
    selectRow (0, 1);
    const auto folders = rowNames (1);
    ASSERT_FALSE (folders.isEmpty ());
    selectRow (0, 0);

    container ().setBackgroundLoadRows (1);
    library->getLibraryContent ();
    container ().rebuildFromRoot (library->getRootItem ().get ());
    EXPECT_TRUE (container ().isLoading ());
    EXPECT_TRUE (model (0).isLoading ());
    EXPECT_EQ (model (0).getNumRows (), 0);
    EXPECT_TRUE (firstRowShowsText (0)) << "the column shows that it loads";

    ASSERT_TRUE (settleLoads ());
    EXPECT_FALSE (model (0).isLoading ());
    EXPECT_EQ (rowNames (0), keys);

    selectRow (0, 1);
    ASSERT_EQ (container ().getNumColumns (), 2);
    EXPECT_TRUE (model (1).isLoading ());
    EXPECT_EQ (model (1).getNumRows (), 0);
    ASSERT_TRUE (settleLoads ());
    EXPECT_EQ (rowNames (1), folders);
    // The filled column widens in the layout's short animation, on the message thread's timer.
    sonivo::test::pumpMessagesUntil ([this]
                                     { return column (1).getWidth () > 0
                                              && column (0).getWidth () == container ().getNaturalWidth (0); });
    EXPECT_GT (column (1).getWidth (), 0);
    EXPECT_EQ (column (0).getWidth (), container ().getNaturalWidth (0));
}

TEST_F (ColumnLoadingTest, TheNextClickCancelsTheLoadOfTheColumnItCloses)
{
    container ().setBackgroundLoadRows (1);
    const auto first = model (0).getItemForRow (0);
    const auto second = model (0).getItemForRow (1);
    ASSERT_NE (second, nullptr);

    selectRow (0, 0);
    ASSERT_TRUE (model (1).isLoading ());
    selectRow (0, 1); // before the first key's folders are in

    ASSERT_TRUE (settleLoads ());
    EXPECT_EQ (container ().getColumnParent (1), second.get ());
    EXPECT_FALSE (model (1).isLoading ());
    EXPECT_GT (model (1).getNumRows (), 0);
    EXPECT_FALSE (first->hasLoadedChildren ()) << "the cancelled load's rows never came in";
}

TEST_F (ColumnLoadingTest, ARebuildOpensTheRememberedPathOnceTheLevelsOnTheWayAreIn)
{
    // The path and selection a rebuild in place gives.
    selectRow (0, 0);
    selectRow (1, 0);
    selectRow (2, 0);
    const auto selected = container ().getSelectedUrls ();
    ASSERT_EQ (selected.size (), 1);
    library->getLibraryContent ();
    settle ();
    const auto pathInPlace = columnNames ();
    const auto rowInPlace = column (container ().getNumColumns () - 1).getSelectedRow ();
    ASSERT_EQ (pathInPlace.size (), 3);

    container ().setBackgroundLoadRows (1);
    areas.calls.clear ();
    library->getLibraryContent ();
    ASSERT_TRUE (settleLoads ());
    EXPECT_EQ (columnNames (), pathInPlace);
    EXPECT_EQ (column (container ().getNumColumns () - 1).getSelectedRow (), rowInPlace);
    EXPECT_EQ (container ().getSelectedUrls (), selected);
    EXPECT_TRUE (areas.calls.empty ()) << "a rebuild hands no selection on";
}

TEST_F (ColumnLoadingTest, ABrowserClosedWhileAColumnLoadsLeavesNothingRunning)
{
    container ().setBackgroundLoadRows (1);
    selectRow (0, 0);
    ASSERT_TRUE (container ().isLoading ());
    const SonivoLibraryItem::Ptr loading (container ().getColumnParent (1));

    window->removeChildComponent (screen.get ());
    screen.reset ();
    sonivo::test::pumpMessagesFor (100);

    // The library goes on; the item loads when asked, here.
    EXPECT_FALSE (loading->getChildren ().isEmpty ());
}
} // namespace browserTest

namespace browserTest
{
TEST_F (ColumnLoadingTest, AFolderItsParentCountedLargeLoadsInTheBackgroundAndOneOfUnknownSizeAtOnce)
{
    library->getFilterOptions ()->clearChoiceItems ();
    library->reloadSoundbankList (); // soundbank folders read from the file, their counts with them
    settle ();
    container ().setBackgroundLoadRows (50);

    // A soundbank's top folder: nobody counted it.
    selectRow (0, rowNamed (0, "Harbour Lights"));
    EXPECT_FALSE (model (1).isLoading ());
    selectRow (1, rowNamed (1, "Loops"));
    EXPECT_FALSE (model (2).isLoading ()) << "Loops holds no sample itself";

    // "Big" holds 100 samples, as the count of Loops' subfolders found.
    selectRow (2, rowNamed (2, "Big"));
    EXPECT_TRUE (model (3).isLoading ());
    ASSERT_TRUE (settleLoads ());
    EXPECT_EQ (model (3).getNumRows (), 100);

    // "Kit" holds three.
    selectRow (2, rowNamed (2, "Kit"));
    EXPECT_FALSE (model (3).isLoading ());
    EXPECT_EQ (model (3).getNumRows (), 3);
}
} // namespace browserTest
