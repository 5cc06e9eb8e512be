/*
 * Checks the list box models behind the browser's columns: the text a row shows and is measured
 * on, what a drag carries, the right-click menu with ratings and tags, the played row with its
 * underlay, and the click at a row's right end. SetUp imports the banks and shows the browser; a
 * test then opens a folder and reaches a column's model and list box through the same index. No
 * user is needed for menus and dialogs, since the host's onMenu and onDialog callbacks give the
 * answer and so have to be set before the click that opens them. What a click did is read from the
 * database, the library or the recorded areas.
 */
#include "library/items/SoundbankSample.h"
#include "library/items/Userbank.h"
#include "tests/ui/browser/BrowserFixture.h"
#include "ui/browser/FolderListBoxModel.h"
#include "ui/browser/LibraryItemRowComponent.h"
#include "ui/browser/UserbankListBoxModel.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/toolkit/TextEditDialog.h"

#include <gtest/gtest.h>

namespace browserTest
{
namespace
{
class ListModelTest : public BrowserFixture
{
protected:
    void SetUp () override
    {
        importBanks ();
        showBrowser (1001, 600);
    }

    // The reference form of dynamic_cast throws std::bad_cast when the column has another kind of
    // model, so a wrong column ends the test instead of handing out a null pointer.
    FolderListBoxModel& folderModel (int index)
    {
        return dynamic_cast<FolderListBoxModel&> (model (index));
    }

    // Builds the text that a drag of these rows is expected to carry: their URLs in the given
    // order with "|" between them. The rows must hold items, because the result of getItemForRow
    // is used at once.
    juce::String urlsOfRows (int columnIndex, std::initializer_list<int> rows)
    {
        juce::StringArray urls;
        for (auto row : rows)
            urls.add (model (columnIndex).getItemForRow (row)->getUrl ());
        return urls.joinIntoString ("|");
    }

    juce::String dragOf (int columnIndex, std::initializer_list<int> rows)
    {
        juce::SparseSet<int> set;
        // A juce::Range leaves out its end, so row 5 becomes {5, 6} and adds just that one row.
        // The set keeps rows sorted, whatever order the caller lists them in.
        for (auto row : rows)
            set.addRange ({row, row + 1});
        return model (columnIndex).getDragSourceDescription (set).toString ();
    }

    // Builds a right-button event by hand, 10 pixels in and 5 down on the component, with one
    // click and no drag. The tests pass it straight to listBoxItemClicked, so no real mouse input
    // is involved and the selection made before stays as it is.
    juce::MouseEvent popupClick (juce::Component& on)
    {
        auto source = juce::Desktop::getInstance ().getMainMouseSource ();
        const juce::Point<float> at (10.0f, 5.0f);
        return juce::MouseEvent (source, at,
                                 juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &on, &on, juce::Time::getCurrentTime (),
                                 at, juce::Time::getCurrentTime (), 1, false);
    }

    /** The rating in the file, once the library's edits are in. */
    juce::int64 ratingOf (juce::int64 id)
    {
        // EXPECT and not ASSERT, since the function returns a value: a timeout after 10 seconds is
        // recorded as a failure, and the query still runs on whatever is stored by then.
        EXPECT_TRUE (library->waitForEdits (10000));
        return scalar ("SELECT rating FROM Sample WHERE id=" + juce::String (id));
    }
};

TEST_F (ListModelTest, RowsShowNamesWithoutTheirExtensionAndAreMeasuredUpToTheirFirstWav)
{
    openFolder ("take.wav.old");
    selectRow (3, 0);
    auto folder = model (2).getItemForRow (rowNamed (2, "take.wav.old"));
    auto sample = model (3).getItemForRow (0);
    ASSERT_NE (folder, nullptr);
    ASSERT_EQ (sample->getName (), "loop.1.wav");

    // The shown text loses the extension of a sample only, while the measured text ends before the
    // first ".wav" for both kinds of item. "loop.1.wav" gives "loop.1" twice; the folder
    // "take.wav.old" is shown whole but measured as "take".
    const struct
    {
        LibraryItemListBoxModel& model;
        SonivoLibraryItem& item;
        const char* shown;
        const char* measured;
    } cases[] = {{model (3), *sample, "loop.1", "loop.1"},
                 {model (2), *folder, "take.wav.old", "take"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item.getName ());
        EXPECT_EQ (c.model.getRowText (c.item), c.shown);
        EXPECT_EQ (c.model.getMeasuredText (c.item), c.measured);
        const auto font = getMonoFontSecondary (20.0f * 1.07f);
        // Half the font height is added to the text width before rounding. For row height 20 the
        // font is 21.4 high, so 10.7 is added: a text 50 pixels wide would give 61.
        EXPECT_EQ (c.model.getRowTextWidth (c.item, 20),
                   juce::roundToInt (font.getStringWidthFloat (c.measured) + 0.5f * 20.0f * 1.07f));
    }

    auto* row = dynamic_cast<LibraryItemRowComponent*> (column (3).getComponentForRowNumber (0));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getText (), "loop.1");

    // With alias names on, a sample shows and is measured on its alias name.
    root->findParameter ("ShowAliasNamesOnOff")->getValue ()->setAsBool (true);
    auto* soundbankSample = dynamic_cast<SoundbankSample*> (sample.get ());
    ASSERT_NE (soundbankSample, nullptr);
    EXPECT_EQ (model (3).getRowText (*sample), soundbankSample->getAliasName ());
    EXPECT_EQ (model (3).getMeasuredText (*sample), soundbankSample->getAliasName ());
    EXPECT_EQ (model (2).getRowText (*folder), "take.wav.old");
}

TEST_F (ListModelTest, FolderDragsCarryTheFirstSeventyThreeAvailableSamplesAndLeaveOutGoneArchives)
{
    openFolder ("Big");
    const int bigRow = rowNamed (2, "Big");

    const auto folderDrag = dragOf (2, {bigRow});
    juce::StringArray expected;
    // The folder must hold more than 73 samples, or the limit would not be reached. The drag is
    // expected to take children 0 to 72 in their own order and drop the other 27.
    auto& children = model (2).getItemForRow (bigRow)->getChildren ();
    ASSERT_EQ (children.size (), 100);
    for (int i = 0; i < 73; ++i)
        expected.add (children[i]->getUrl ());
    EXPECT_EQ (folderDrag, expected.joinIntoString ("|"));
    EXPECT_EQ (juce::StringArray::fromTokens (folderDrag, "|", {}).size (), 73);

    EXPECT_EQ (dragOf (3, {0, 5, 9}), urlsOfRows (3, {0, 5, 9}));
    EXPECT_EQ (dragOf (3, {42}), urlsOfRows (3, {42}));

    // A folder row without samples of its own starts no drag.
    EXPECT_EQ (dragOf (1, {rowNamed (1, "Loops")}), "");

    // Availability is checked at the drag: with the archive gone nothing is dragged.
    ASSERT_TRUE (files.file ("harbour.sonivo").deleteFile ());
    EXPECT_EQ (dragOf (2, {bigRow}), "");
    EXPECT_EQ (dragOf (3, {0, 5, 9}), "");
    EXPECT_EQ (dragOf (3, {42}), "");
}

TEST_F (ListModelTest, UserbankDragsCarryUserbanksAndLeaveOutFolders)
{
    auto top = library->getUserbankFolder ();
    ASSERT_EQ (top->create ("Sketches"), "");
    Userbank::create (*top, "Beat One", root);
    // Done before the column is opened, because the rows looked up below have to include the
    // folder and the userbank made just now.
    top->dropChildren ();

    selectRow (0, 0);
    ASSERT_EQ (container ().getNumColumns (), 2);
    ASSERT_NE (dynamic_cast<UserbankListBoxModel*> (&model (1)), nullptr);
    const int folderRow = rowNamed (1, "Sketches");
    const int userbankRow = rowNamed (1, "Beat One");
    ASSERT_GE (folderRow, 0);
    ASSERT_GE (userbankRow, 0);

    const auto drag = dragOf (1, {folderRow, userbankRow});
    EXPECT_EQ (drag, model (1).getItemForRow (userbankRow)->getUrl ());
    EXPECT_TRUE (drag.startsWith ("userbank:"));
    EXPECT_EQ (dragOf (1, {folderRow}), "");
}

TEST_F (ListModelTest, TheFavoritesMenuStoresRatingsAndItsTopEntryClearsThem)
{
    openFolder ("Kit");
    column (3).selectRangeOfRows (0, 1);
    ASSERT_EQ (areas.heldIds.size (), 2);
    // A copy, so the checks keep to these two samples whatever heldIds contains after the clicks.
    const auto ids = areas.heldIds;
    // The starting value 3 differs from the 0, 5 and 2 expected below, so a click that stores
    // nothing cannot pass.
    exec ("UPDATE Sample SET rating=3");

    struct Choice
    {
        int menuId;
        int storedRating;
    };
    // Menu ids 1 to 5 are stored as the rating itself, while id 6 stores 0. The click goes to row
    // 0 alone, yet both selected samples must take the rating.
    for (const auto& choice : {Choice{6, 0}, Choice{5, 5}, Choice{2, 2}})
    {
        SCOPED_TRACE (choice.menuId);
        host.onMenu = [&] (const juce::PopupMenu&) { return choice.menuId; };
        model (3).listBoxItemClicked (0, popupClick (column (3)));
        EXPECT_EQ (ratingOf (ids[0]), choice.storedRating);
        EXPECT_EQ (ratingOf (ids[1]), choice.storedRating);
    }

    // The menu: "Tags", then "Favorites" with the clearing entry first in the muted colour;
    // with one sample selected its rating is marked in the accent colour.
    selectRow (3, 2);
    exec ("UPDATE Sample SET rating=4 WHERE id=" + juce::String (areas.heldIds[0]));
    juce::Array<int> ids2;
    juce::StringArray texts;
    juce::Array<juce::uint32> colours;
    juce::StringArray topTexts;
    // The menu is read inside the callback, where it is handed over by reference. Returning 0
    // means that nothing was chosen, which is why the rating must still be 4 at the end.
    host.onMenu = [&] (const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
        {
            auto& item = it.getItem ();
            topTexts.add (item.text);
            if (item.subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next ();)
                {
                    ids2.add (sub.getItem ().itemID);
                    texts.add (sub.getItem ().text);
                    colours.add (sub.getItem ().colour.getARGB ());
                }
        }
        return 0;
    };
    model (3).listBoxItemClicked (2, popupClick (column (3)));
    EXPECT_EQ (topTexts, juce::StringArray ({"Tags", "Favorites"}));
    EXPECT_EQ (ids2, (juce::Array<int>{6, 1, 2, 3, 4, 5}));
    EXPECT_EQ (texts, juce::StringArray ({"*****", "*", "**", "***", "****", "*****"}));
    // The colours follow the order of the ids 6, 1, 2, 3, 4, 5. Rating 4 therefore puts the accent
    // colour fifth, and the muted one comes first. Ids 6 and 5 share the text "*****", so id and
    // colour alone tell them apart.
    EXPECT_EQ (colours, (juce::Array<juce::uint32>{0xff88857d, 0xffbfbbb0, 0xffbfbbb0, 0xffbfbbb0,
                                                   0xffff5c00, 0xffbfbbb0}));
    EXPECT_EQ (ratingOf (areas.heldIds[0]), 4);
}

TEST_F (ListModelTest, TheTagsDialogStartsEmptyForTwoSamplesAndEscapeChangesNothing)
{
    openFolder ("Kit");
    auto first = model (3).getItemForRow (0);
    // Only the first sample gets this tag, so the two selected samples differ, and an empty field
    // cannot be explained by both having no tags.
    library->setSampleTags ({first->getId ()}, "old");
    column (3).selectRangeOfRows (0, 1);
    const auto ids = areas.heldIds;
    ASSERT_EQ (ids.size (), 2);

    // Id 7 is the "Tags" entry. This answer stays in place for the three clicks of the test; just
    // onDialog is exchanged between them.
    host.onMenu = [] (const juce::PopupMenu&) { return 7; };
    juce::String initialText;
    host.onDialog = [&] (tarvon::DialogBase& dialog)
    {
        auto& edit = dynamic_cast<tarvon::TextEditDialog&> (dialog);
        initialText = edit.textEditor.getText ();
        edit.textEditor.setText ("kick, dry");
        return 1;
    };
    model (3).listBoxItemClicked (0, popupClick (column (3)));
    EXPECT_EQ (initialText, "");
    for (auto id : ids)
    {
        // With several samples the library adds the typed tags and keeps the others.
        EXPECT_TRUE (library->getSampleTags (id).contains ("kick"));
        EXPECT_TRUE (library->getSampleTags (id).contains ("dry"));
    }

    // The real dialog, run modally: Escape in its field ends it with 0 and nothing is stored.
    const juce::StringArray before{library->getSampleTags (ids[0]),
                                   library->getSampleTags (ids[1])};
    // Starts at a value the check below does not accept, so a dialog that was never opened cannot
    // be mistaken for one ended with 0.
    int result = -1;
    host.onDialog = [&] (tarvon::DialogBase& dialog)
    {
        auto& edit = dynamic_cast<tarvon::TextEditDialog&> (dialog);
        window->addAndMakeVisible (dialog);
        dialog.setBounds (0, 0, 300, 160);
        edit.textEditor.setText ("changed");
        result = windowTest::runModalLoopAnswering (
            dialog,
            [&edit] { edit.textEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); });
        // The window only shows the dialog and does not own it, so the dialog is taken out again
        // before control returns to the code that opened it.
        window->removeChildComponent (&dialog);
        return result;
    };
    model (3).listBoxItemClicked (0, popupClick (column (3)));
    EXPECT_EQ (result, 0);
    EXPECT_EQ (library->getSampleTags (ids[0]), before[0]);
    EXPECT_EQ (library->getSampleTags (ids[1]), before[1]);

    // One sample selected: the field starts with its tags.
    selectRow (3, 0);
    host.onDialog = [&] (tarvon::DialogBase& dialog)
    {
        initialText = dynamic_cast<tarvon::TextEditDialog&> (dialog).textEditor.getText ();
        return 0;
    };
    model (3).listBoxItemClicked (0, popupClick (column (3)));
    EXPECT_EQ (initialText, library->getSampleTags (first->getId ()));
    // Without this check, the comparison above would also hold if the sample had no tags and the
    // field were blank.
    EXPECT_TRUE (initialText.isNotEmpty ());
}

TEST_F (ListModelTest, ShiftSelectingRowsKeepsThePlayedRowAndTheUnderlayMarksIt)
{
    openFolder ("Big");
    selectRow (3, 4);
    EXPECT_EQ (folderModel (3).getPlayedRow (), 4);

    // Shift from row 4 to row 6: the last row reported is 6.
    column (3).selectRangeOfRows (4, 6);
    ASSERT_EQ (column (3).getNumSelectedRows (), 3);
    EXPECT_EQ (folderModel (3).getPlayedRow (), 4);

    selectRow (3, 9);
    EXPECT_EQ (folderModel (3).getPlayedRow (), 9);
    EXPECT_EQ (folderModel (3).getUnderlay (), nullptr); // nothing is being pre-listened

    setPrelistenUrl (model (3).getItemForRow (9)->getUrl ());
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil (
        [this] { return folderModel (3).getUnderlay () != nullptr; }, 2000));
    auto* underlay = folderModel (3).getUnderlay ();
    const int h = column (3).getRowHeight ();
    // The underlay is 3.5 rows high and centred on the played row. With a row height of 20 it is
    // 70 high and starts at 180 + (20 - 70) / 2 = 155; its rowArea then lies 25 further down, at
    // 180, which is the top of row 9.
    EXPECT_EQ (underlay->getHeight (), (int)(h * 3.5));
    EXPECT_EQ (underlay->getY (), h * 9 + (h - (int)(h * 3.5)) / 2);
    EXPECT_EQ (underlay->rowArea.getHeight (), h);
    EXPECT_EQ (underlay->rowArea.getY () + underlay->getY (), h * 9);
    bool clicks = true, childClicks = true;
    underlay->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    // JUCE wraps a custom row component in a row of its own, and that wrapper is the underlay's
    // sibling. Children are painted in index order, so an underlay one index lower lies directly
    // behind the row.
    auto* rowComponent = column (3).getComponentForRowNumber (9)->getParentComponent ();
    auto& siblings = rowComponent->getParentComponent ()->getChildren ();
    EXPECT_EQ (siblings.indexOf (underlay) + 1, siblings.indexOf (rowComponent));

    setPrelistenUrl ({});
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil (
        [this] { return folderModel (3).getUnderlay () == nullptr; }, 2000));
}

TEST_F (ListModelTest, ClickingTheRightEndOfASampleRowSwitchesPrelistening)
{
    openFolder ("Kit");
    auto& list = column (3);
    const int rowY = list.getRowHeight () / 2;
    // Presses and releases in the middle of row 0's height, then lets messages run for 50 ms, so
    // that whatever the click has queued is done before the caller checks.
    const auto clickAt = [&] (int x)
    {
        windowTest::sendMouse (list, {x, rowY}, windowTest::Mouse::down);
        windowTest::sendMouse (list, {x, rowY}, windowTest::Mouse::up);
        sonivo::test::pumpMessagesFor (50);
    };
    const auto url = model (3).getItemForRow (0)->getUrl ();

    clickAt (list.getWidth () - 5);
    ASSERT_EQ (areas.activations, std::vector<bool>{true});

    // Pre-listening this sample: the same click stops it, the next starts it again.
    setPrelistenUrl (url);
    clickAt (list.getWidth () - 5);
    clickAt (list.getWidth () - 5);
    EXPECT_EQ (areas.activations, (std::vector<bool>{true, false, true}));

    // A click in the middle of the row leaves pre-listening alone.
    clickAt (list.getWidth () / 2);
    // The count is still three, so the click in the middle requested neither a start nor a stop.
    EXPECT_EQ (areas.activations.size (), 3u);
}
} // namespace
} // namespace browserTest
