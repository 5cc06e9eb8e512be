/*
 * Tests the popup menus of the browser's userbank columns against a real library file. The fixture
 * builds a small library, opens the browser on it and replaces the host's menu and dialog calls
 * with hooks, so a test scripts the user: which entry is chosen, what is typed and which button
 * ends each dialog. The chosen entry then acts on the library, and the tests compare the rows of
 * the columns, the texts of the dialogs and the rows read back by SQL. Answers and typed text must
 * be set before the entry is chosen, because the hooks run inside that call.
 */
#include "library/items/Userbank.h"
#include "library/items/UserbankFolder.h"
#include "library/items/UserbankSample.h"
#include "tests/ui/browser/BrowserFixture.h"
#include "controllable/lib/ParameterTypeString.h"
#include "ui/browser/UserbankColumnActions.h"
#include "ui/foundation/toolkit/TextEditDialog.h"

namespace
{
/** Every non-empty label and button text of a dialog, depth first, joined by "|" (icon buttons
    and empty labels carry no text). */
juce::String dialogTexts (juce::Component& component)
{
    juce::StringArray texts;
    // A std::function is needed here because the lambda calls itself, which it could not do
    // through an auto variable. A text editor is neither a label nor a button, so what is typed
    // into a dialog does not appear in the result.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            texts.add (label->getText ());
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            texts.add (button->getButtonText ());
        for (auto* child : c.getChildren ())
            collect (*child);
    };
    collect (component);
    texts.removeEmptyStrings ();
    return texts.joinIntoString ("|");
}

const juce::ModifierKeys rightClick (juce::ModifierKeys::rightButtonModifier);

/** The browser over a library with the folders "Empty" and "Full" (which holds the userbank
    "Bank", saved while loop 0 held a sample of "Harbour Lights"), with the userbank column
    open. The loops' state is the engine's "loop0.fileName". */
class UserbankMenu : public browserTest::BrowserFixture
{
protected:
    // The order matters: the loop gets its sample before "Bank" is created from the root's state,
    // and both folders exist before the browser opens. Default member initialisers run before this
    // body, so sampleUrl is already set although it is declared further down.
    UserbankMenu ()
    {
        importBanks ();
        setLoop (sampleUrl);
        auto top = library->getUserbankFolder ();
        EXPECT_TRUE (top->create ("Empty").isEmpty ());
        EXPECT_TRUE (top->create ("Full").isEmpty ());
        auto* full = dynamic_cast<UserbankFolder*> (childNamed (*top, "Full"));
        Userbank::create (*full, "Bank", root);

        showBrowser (1000, 400);
        selectRow (0, rowNamed (0, "USERBANKS"));
        sonivo::test::pumpMessagesFor (100);
        // Stands in for the user at each dialog: records its texts, types the prepared name if it
        // is a name dialog, and returns the next queued answer. With answers { 1, 1 } a name
        // dialog is accepted and so is the message that follows it. An empty queue gives 0, which
        // counts as cancelling.
        host.onDialog = [this] (tarvon::DialogBase& dialog)
        {
            dialogs.add (dialogTexts (dialog));
            if (auto* edit = dynamic_cast<tarvon::TextEditDialog*> (&dialog))
            {
                // Read before the next line replaces it, so the test can see what the dialog
                // itself proposed.
                initialTexts.add (edit->textEditor.getText ());
                edit->textEditor.setText (typed, false);
            }
            return dialogAnswers.isEmpty () ? 0 : dialogAnswers.removeAndReturn (0);
        };
    }

    void setLoop (const juce::String& url)
    {
        root->findParameter ("loop0.fileName")->getValue ()->setFromString (url);
    }

    // Compares names exactly, including case. Of several children with one name the first is
    // returned, and nullptr if there is none.
    static SonivoLibraryItem* childNamed (SonivoLibraryItem& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren ())
            if (child->getName () == name)
                return child;
        return nullptr;
    }

    /** "id text" of each entry of the menu a right-click on the row (-1: the background) of
        the column shows, nothing chosen. */
    juce::StringArray menuAt (int columnIndex, int row)
    {
        juce::StringArray entries;
        // Collects the entries while the popup call is running, so the list is complete when
        // showPopupMenu returns. A column that shows no menu never calls the hook and gives an
        // empty list.
        host.onMenu = [&] (const juce::PopupMenu& menu)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
                entries.add (juce::String (it.getItem ().itemID) + " " + it.getItem ().text);
            // 0 is the result JUCE gives for a menu dismissed without a choice.
            return 0;
        };
        model (columnIndex).showPopupMenu (row, rightClick);
        return entries;
    }

    /** Right-clicks the row and chooses the entry. */
    void choose (int columnIndex, int row, int id)
    {
        // The id is returned whether or not the menu lists it. That an entry is offered is checked
        // through menuAt, not here.
        host.onMenu = [id] (const juce::PopupMenu&) { return id; };
        model (columnIndex).showPopupMenu (row, rightClick);
        settle ();
    }

    /** Names of the rows of a column. */
    juce::StringArray rowNames (int columnIndex)
    {
        // Reads the children of the item the column shows, in their order, so an index in this
        // list can be compared with a selected row number.
        juce::StringArray names;
        for (auto* child : container ().getColumnParent (columnIndex)->getChildren ())
            names.add (child->getName ());
        return names;
    }

    /** Every userbank row and folder row of the library file, as "kind name url". */
    juce::StringArray storedRows ()
    {
        // Ordering by id keeps two snapshots comparable. For a userbank the length of its state is
        // included, so a rewritten state shows up if its size changed, and the slot names show a
        // changed sample.
        auto rows = sonivo::test::LibraryObjectFixture::column ("SELECT 'bank ' || name || ' ' || url || ' ' || length(stateXml) FROM Userbank ORDER BY id");
        rows.addArray (sonivo::test::LibraryObjectFixture::column ("SELECT 'folder ' || name || ' ' || url FROM UserbankFolder ORDER BY id"));
        rows.addArray (sonivo::test::LibraryObjectFixture::column ("SELECT 'slot ' || name FROM UserbankSample ORDER BY id"));
        return rows;
    }

    const juce::String sampleUrl{ "sonivo:Harbour Lights/Loops/Kit/02bse100_C_1.wav" };
    juce::StringArray dialogs;
    juce::StringArray initialTexts; // of the name dialogs' editors when shown
    // Used up from the front, one answer for each dialog shown.
    juce::Array<int> dialogAnswers;
    juce::String typed;
};

// Opens all four columns first, then right-clicks one place after another with the host reporting
// loaded or empty loops. Every case only looks at the menu and chooses nothing, so the cases do
// not affect each other.
TEST_F (UserbankMenu, EntriesFollowTheClickedItemTheColumnAndWhetherALoopHoldsASample)
{
    ASSERT_EQ (rowNames (1), juce::StringArray ({ "Empty", "Full" }));
    selectRow (1, rowNamed (1, "Full"));
    selectRow (2, rowNamed (2, "Bank"));
    settle ();
    ASSERT_EQ (container ().getNumColumns (), 4);

    struct Case
    {
        int column;
        const char* row; // nullptr: the column's empty area
        bool loopsHoldSamples;
        juce::StringArray expected;
    };
    // The clicked item's own entries come before those of the column. "Create Userbank" and
    // "Update Userbank" are expected only with loaded loops. "Delete Folder" is expected for
    // "Empty" but not for "Full", which holds "Bank". An empty list means that no menu may open.
    const Case cases[] = {
        { 1, nullptr, false, { "100 Create Folder" } },
        { 1, nullptr, true, { "103 Create Userbank", "100 Create Folder" } },
        { 1, "Full", true, { "101 Rename Folder", "103 Create Userbank", "100 Create Folder" } },
        { 1, "Empty", false, { "101 Rename Folder", "102 Delete Folder", "100 Create Folder" } },
        { 2, "Bank", false, { "105 Delete Userbank", "100 Create Folder" } },
        { 2, "Bank", true, { "104 Update Userbank", "105 Delete Userbank", "103 Create Userbank", "100 Create Folder" } },
        { 3, nullptr, true, {} },
        { 3, " C1 - 02bse100_C_1", true, { "106 Show in Browser" } },
        { 0, "Harbour Lights", true, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.column) + " " + (c.row != nullptr ? c.row : "(empty area)") + " "
                      + (c.loopsHoldSamples ? "loaded" : "empty"));
        host.loopsHoldSamples = c.loopsHoldSamples;
        const int row = c.row != nullptr ? rowNamed (c.column, c.row) : -1;
        if (c.row != nullptr)
        {
            // A negative row would be a click on the background and would quietly test a different
            // case.
            ASSERT_GE (row, 0) << rowNames (c.column).joinIntoString (",");
        }
        const int shownBefore = host.menusShown;
        EXPECT_EQ (menuAt (c.column, row), c.expected);
        // menuAt returns an empty list both for a menu without entries and for no menu. The host's
        // counter tells them apart: a place without entries must not open a menu.
        EXPECT_EQ (host.menusShown - shownBefore, c.expected.isEmpty () ? 0 : 1);
    }

    // A plain click is no popup click.
    const int shownBefore = host.menusShown;
    model (1).showPopupMenu (-1, juce::ModifierKeys ());
    EXPECT_EQ (host.menusShown, shownBefore);
}

TEST_F (UserbankMenu, ASecondPopupWhileOneShowsDoesNothing)
{
    // Stays negative until the first menu is up. It limits the nested attempt to one, so the test
    // could not recurse without end if the second popup were let through.
    int inner = -1;
    host.onMenu = [&] (const juce::PopupMenu&)
    {
        if (inner < 0)
        {
            inner = host.menusShown;
            model (1).showPopupMenu (-1, rightClick);
        }
        return 0;
    };
    model (1).showPopupMenu (-1, rightClick);
    // The nested call was made while the first menu was still open and must not have reached the
    // host, so the count is 1 and not 2.
    EXPECT_EQ (host.menusShown, 1);
    // The flag has to be down again once the first popup returns, not stay up after the refused
    // one.
    EXPECT_FALSE (model (1).menuShowing);
}

// Folder names may repeat, so the new folder cannot be told by its name alone. After two rounds
// the rows are Empty 0, Full 1, Same 2, Same 3, and row 3 must be the selected one; picking the
// first match would give 2.
TEST_F (UserbankMenu, CreatingFoldersOfOneNameSelectsTheLastOfThatName)
{
    typed = "Same";
    for (int round = 0; round < 2; ++round)
    {
        dialogAnswers.add (1);
        choose (1, -1, UserbankColumnActions::createFolder);
    }
    EXPECT_EQ (dialogs[0], "CREATE FOLDER|Please enter a name for your new folder.|OK|CANCEL");
    EXPECT_EQ (rowNames (1), juce::StringArray ({ "Empty", "Full", "Same", "Same" }));
    ASSERT_EQ (column (1).getNumSelectedRows (), 1);
    EXPECT_EQ (column (1).getSelectedRow (), 3);

    // An empty name is refused by the library without a word.
    typed = "";
    dialogAnswers.add (1);
    const auto before = storedRows ();
    choose (1, -1, UserbankColumnActions::createFolder);
    EXPECT_EQ (storedRows (), before);
    // Two accepted rounds and the one with the empty name make three dialogs. A refusal message
    // would have been the fourth.
    EXPECT_EQ (dialogs.size (), 3);
}

// The count is taken inside the save hook, so it proves the order: the userbank row must already
// be in the database when the sample pool is saved. The start value -1 tells a hook that never ran
// from one that found no row.
TEST_F (UserbankMenu, CreatingAUserbankWritesItThenSavesTheSamplePoolAndSelectsIt)
{
    host.loopsHoldSamples = true;
    juce::int64 rowsAtSave = -1;
    host.onPoolSave = [&] { rowsAtSave = scalar ("SELECT COUNT(*) FROM Userbank WHERE name='Mine'"); };

    typed = "Mine";
    dialogAnswers.add (1);
    choose (1, -1, UserbankColumnActions::createUserbank);

    EXPECT_EQ (dialogs, juce::StringArray ({ "SAVE AS USERBANK|Please enter the name for the new userbank that will contain "
                                             "the current content of the keyboard.|OK|CANCEL" }));
    EXPECT_EQ (host.poolSaves, 1);
    EXPECT_EQ (rowsAtSave, 1);
    EXPECT_EQ (rowNames (1), juce::StringArray ({ "Empty", "Full", "Mine" }));
    // The click was on the background of column 1, so the userbank goes into the top folder and
    // stands after the two folders, in row 2.
    EXPECT_EQ (column (1).getSelectedRow (), 2);
    EXPECT_EQ (sonivo::test::LibraryObjectFixture::column ("SELECT url FROM Userbank WHERE name='Mine'"), juce::StringArray ({ "userbank:USERBANKS/Mine" }));
}

TEST_F (UserbankMenu, ATakenUserbankNameIsRefusedWithAMessageAndAnEmptyOneSilently)
{
    host.loopsHoldSamples = true;
    selectRow (1, rowNamed (1, "Full"));
    settle ();
    const auto before = storedRows ();

    struct Case
    {
        const char* name;
        juce::StringArray extraDialogs;
    };
    // "BANK" is refused like "Bank", so the comparison of names ignores case.
    for (const auto& c : { Case{ "Bank", { "ATTENTION|This name exits already!|OK" } },
                           Case{ "BANK", { "ATTENTION|This name exits already!|OK" } }, Case{ "", {} } })
    {
        SCOPED_TRACE (c.name);
        dialogs.clear ();
        typed = c.name;
        // The first answer accepts the name dialog and the second closes the message. For the
        // empty name the second is left over, so the queue is set anew for each case.
        dialogAnswers = { 1, 1 };
        choose (2, -1, UserbankColumnActions::createUserbank);
        ASSERT_GE (dialogs.size (), 1);
        // The first dialog is the one asking for the name. What remains are the messages that
        // followed, none for the empty name.
        dialogs.remove (0);
        EXPECT_EQ (dialogs, c.extraDialogs);
        EXPECT_EQ (storedRows (), before);
        EXPECT_EQ (host.poolSaves, 0);
    }
}

TEST_F (UserbankMenu, UpdatingAUserbankRewritesItsLoopsThenSavesTheSamplePool)
{
    host.loopsHoldSamples = true;
    selectRow (1, rowNamed (1, "Full"));
    settle ();
    // A sample other than the one "Bank" was saved with, so an update that did nothing would leave
    // the old slot name and be noticed.
    setLoop ("sonivo:Harbour Lights/Loops/Kit/03gtr120_Am_1.wav");
    juce::StringArray slotsAtSave;
    host.onPoolSave = [&] { slotsAtSave = sonivo::test::LibraryObjectFixture::column ("SELECT name FROM UserbankSample"); };

    dialogAnswers.add (1);
    choose (2, rowNamed (2, "Bank"), UserbankColumnActions::updateUserbank);

    EXPECT_EQ (dialogs, juce::StringArray ({ "UPDATE USERBANK|Do you really want to overwrite the userbank 'Bank' with the "
                                             "current content of they keyboard?|OK|CANCEL" }));
    EXPECT_EQ (host.poolSaves, 1);
    // Exactly one slot is expected: the update replaces the old slot instead of adding to it, and
    // has done so by the time the pool is saved.
    EXPECT_EQ (slotsAtSave, juce::StringArray ({ UserbankSample::makeSlotName (0, "sonivo:Harbour Lights/Loops/Kit/03gtr120_Am_1.wav") }));
}

// Text is typed even though the dialog is then cancelled, so a name that was used in spite of the
// cancel would show in the rows. "Full" stays selected to keep the column with "Bank" open, and
// the loops count as loaded because the userbank entries depend on it.
TEST_F (UserbankMenu, CancelOrEscapeInAnyDialogChangesNothing)
{
    host.loopsHoldSamples = true;
    selectRow (1, rowNamed (1, "Full"));
    settle ();
    typed = "Changed";
    const auto before = storedRows ();
    const auto columnsBefore = rowNames (1);

    struct Case
    {
        int column;
        const char* row;
        int id;
    };
    for (const auto& c : { Case{ 1, nullptr, UserbankColumnActions::createFolder }, Case{ 1, "Empty", UserbankColumnActions::renameFolder },
                           Case{ 1, "Empty", UserbankColumnActions::deleteFolder }, Case{ 1, nullptr, UserbankColumnActions::createUserbank },
                           Case{ 2, "Bank", UserbankColumnActions::updateUserbank }, Case{ 2, "Bank", UserbankColumnActions::deleteUserbank } })
        for (const int answer : { 0, 2 }) // CANCEL or Escape in a name dialog; the second choice of a confirmation
        {
            SCOPED_TRACE (juce::String (c.id) + " answer " + juce::String (answer));
            dialogs.clear ();
            dialogAnswers = { answer };
            choose (c.column, c.row != nullptr ? rowNamed (c.column, c.row) : -1, c.id);
            // One dialog means that the cancel led to no further message or question.
            EXPECT_EQ (dialogs.size (), 1);
            EXPECT_EQ (storedRows (), before);
            EXPECT_EQ (rowNames (1), columnsBefore);
            EXPECT_EQ (host.poolSaves, 0);
        }
}

// The steps build on each other: the folder is renamed, deleted under its new name, and then the
// userbank in "Full" is deleted. The dialog list grows throughout, so each check looks at its last
// entry.
TEST_F (UserbankMenu, RenamingAndDeletingFoldersAndUserbanksShowInTheColumns)
{
    typed = "Renamed";
    dialogAnswers = { 1 };
    choose (1, rowNamed (1, "Empty"), UserbankColumnActions::renameFolder);
    EXPECT_EQ (dialogs[dialogs.size () - 1], "RENAME FOLDER|OK|CANCEL");
    EXPECT_EQ (initialTexts, juce::StringArray ({ "Empty" }));
    // The rows are sorted by name: "Renamed" moves behind "Full", from row 0 to row 1.
    EXPECT_EQ (rowNames (1), juce::StringArray ({ "Full", "Renamed" }));
    EXPECT_EQ (model (1).getRowText (*model (1).getItemForRow (1)), "Renamed");

    dialogAnswers = { 1 };
    choose (1, rowNamed (1, "Renamed"), UserbankColumnActions::deleteFolder);
    EXPECT_EQ (dialogs[dialogs.size () - 1], "DELETE FOLDER|Do you really want to delete the folder 'Renamed'?\nThis can not be undone.|OK|CANCEL");
    EXPECT_EQ (rowNames (1), juce::StringArray ({ "Full" }));

    selectRow (1, rowNamed (1, "Full"));
    settle ();
    dialogAnswers = { 1 };
    choose (2, rowNamed (2, "Bank"), UserbankColumnActions::deleteUserbank);
    EXPECT_EQ (dialogs[dialogs.size () - 1], "DELETE USERBANK|Do you really want to permanently delete the userbank 'Bank'?|OK|CANCEL");
    // The folder "Full" is still selected, so its column stays open and is now empty.
    EXPECT_EQ (rowNames (2), juce::StringArray ());
    EXPECT_EQ (scalar ("SELECT COUNT(*) FROM Userbank"), 0);
}

TEST_F (UserbankMenu, ShowInBrowserRevealsTheSampleTheLoopSlotUses)
{
    selectRow (1, rowNamed (1, "Full"));
    selectRow (2, rowNamed (2, "Bank"));
    settle ();
    // Dropped so that the first call checked below comes from the menu choice and not from the row
    // selections above.
    areas.calls.clear ();

    choose (3, 0, UserbankColumnActions::showInBrowser);

    EXPECT_EQ (container ().getSelectedUrls (), juce::StringArray (sampleUrl));
    ASSERT_FALSE (areas.calls.empty ());
    EXPECT_EQ (areas.calls[0].urls, juce::StringArray (sampleUrl));
}
} // namespace
