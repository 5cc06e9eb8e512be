/*
 * Operates the soundbank page of the setup dialog against a library with real archive files and
 * checks what the user is asked, which tasks run and what remains afterwards. Button presses reach
 * the page as direct calls. Scripted answers stand in for modal dialogs and queued lists of files
 * for the file chooser, so both must be prepared before a press. The outcome is compared in
 * several places: the library's list, the database tables, the files on disk and the recorded
 * tasks. A counting model between table and page shows whether the table was refreshed.
 */
#include "tests/support/StderrCapture.h"
#include "tests/ui/SetupTestSupport.h"

using namespace setupTest;
using sonivo::test::ArchiveTree;

namespace
{
struct SoundbankPage : public SetupFixture
{
    SoundbankPage ()
    {
        harbourId = import (sonivo::test::makeHarbourLightsBank (), "harbour.sonivo");
        rockId = import (bankB (), "rock.sonivo");
        dialog = open (0);
        page = dialog->soundbankPage;
        table = page->getTable ();
        // The inner model has to be set before the table gets the counting one, since the table
        // may ask for the number of rows at once and the call is passed on without a null check.
        counting.inner = page->getModel ();
        table->setModel (&counting);
    }

    // The counting model is destroyed with this class's members, before the base class is torn
    // down. The table goes back to the page's own model first, so that it keeps no pointer to a
    // dead object.
    ~SoundbankPage () override { table->setModel (page->getModel ()); }

    /** Forwards to the page's model and counts the table's refreshes. */
    struct CountingModel : public juce::TableListBoxModel
    {
        // The table asks for the number of rows when its content is updated, so these calls stand
        // for refreshes. What caused a call is not recorded.
        int getNumRows () override
        {
            ++refreshes;
            return inner->getNumRows ();
        }
        void paintRowBackground (juce::Graphics& g, int r, int w, int h, bool s) override
        {
            inner->paintRowBackground (g, r, w, h, s);
        }
        void paintCell (juce::Graphics& g, int r, int c, int w, int h, bool s) override
        {
            inner->paintCell (g, r, c, w, h, s);
        }
        void selectedRowsChanged (int last) override { inner->selectedRowsChanged (last); }
        SoundbankTableModel* inner = nullptr;
        int refreshes = 0;
    };

    /** Whether the table was refreshed since the last call, and with the library's count. */
    bool refreshed ()
    {
        // Reading also resets the counter. The tests therefore call this once just before an
        // action to drop earlier counts and again afterwards to see the action's own.
        const bool any = counting.refreshes > 0;
        counting.refreshes = 0;
        return any;
    }

    // The table shows the soundbanks in the library's order, so the list index serves as the row.
    // An id that is not in the list gives -1, and the row has to be looked up again after the list
    // has changed.
    int rowOf (juce::int64 id)
    {
        for (int i = 0; i < library->getNumSoundbanks (); ++i)
            if (library->getSoundbank (i)->getId () == id)
                return i;
        return -1;
    }

    void select (std::initializer_list<juce::int64> ids)
    {
        table->deselectAllRows ();
        // The last argument keeps the rows already selected, so several ids add up to one
        // selection. That is why the old selection is cleared first.
        for (auto id : ids)
            table->selectRow (rowOf (id), false, false);
        // Lets messages caused by the new selection arrive before a test looks at the page.
        sonivo::test::pumpMessagesFor (20);
    }

    /** Clicks a page button and waits until the script has answered everything. */
    void press (juce::Button* button, ModalScript& script)
    {
        // A failed ASSERT leaves only this method and the calling test goes on, which is why the
        // tests check the number of dialogs themselves before reading them.
        ASSERT_NE (button, nullptr);
        // The handler is called directly, so a press works here even if the button is disabled.
        page->buttonClicked (button);
        sonivo::test::pumpMessagesUntil ([&] { return script.allAnswered (); }, 10000);
        // The last answer may set off more work, such as the removal itself, so a little more time
        // is given before the results are compared.
        sonivo::test::pumpMessagesFor (50);
    }

    juce::int64 sampleCount (juce::int64 id)
    {
        // Counts the rows in the database itself, so that a change made only to the library's list
        // in memory would be noticed.
        return scalar ("SELECT count(*) FROM Sample WHERE soundbankId=" + juce::String (id));
    }

    CountingModel counting;
    juce::int64 harbourId = 0, rockId = 0;
    SetupDialogComponent* dialog = nullptr;
    SoundbanksConfigComponent* page = nullptr;
    juce::TableListBox* table = nullptr;
};

// Each bank built here has the same serial and exactly one sample, so the title alone tells two of
// them apart, and importing one must raise the sample count by one.
ArchiveTree namedBank (const juce::String& title)
{
    juce::StringPairArray info;
    info.set ("title", title);
    info.set ("serial", "90030001");
    ArchiveTree tree;
    tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
    tree.add ("Loops/Keys/01pno100_C_1.wav", sonivo::test::makeSineWav (261.6, 0.05));
    return tree;
}
} // namespace

TEST_F (SoundbankPage, ShowsStatusNameAndLocationAndAMissingArchiveInOrange)
{
    // Stretched to fit: at a table as wide as the three widths together, each has its own.
    page->setSize (440, 400);
    auto& header = table->getHeader ();
    ASSERT_EQ (header.getNumColumns (true), 3);
    // The first number is the column's id, not its position: the third visible column has the id
    // 4. The cell calls below use these ids.
    const std::tuple<int, const char*, int> columns[] = {
        {1, "Status", 80}, {2, "Name", 80}, {4, "Location", 280}};
    for (const auto& [id, title, width] : columns)
    {
        EXPECT_EQ (header.getColumnName (id), title);
        EXPECT_EQ (header.getColumnWidth (id), width) << title;
    }

    ASSERT_TRUE (files.file ("rock.sonivo").deleteFile ());
    library->reloadSoundbankList ();
    table->updateContent ();
    auto& model = *page->getModel ();
    // The rows are looked up after the reload, so that they match the order the model now uses.
    const int rock = rowOf (rockId), harbour = rowOf (harbourId);
    EXPECT_EQ (model.getCellText (rock, 1), "missing");
    EXPECT_EQ (model.getCellText (harbour, 1), "");
    EXPECT_EQ (model.getCellText (harbour, 2), "Harbour Lights Grooves");
    EXPECT_EQ (model.getCellText (harbour, 4), files.file ("harbour.sonivo").getFullPathName ());
    EXPECT_EQ (model.getCellTooltip (harbour, 2),
               "Harbour Lights Grooves: " + files.file ("harbour.sonivo").getFullPathName ());
    // Only two soundbanks exist, so row 7 is past the end and must give an empty text, not read
    // beyond the list.
    EXPECT_EQ (model.getCellText (7, 2), "");
    EXPECT_EQ (model.getCellTooltip (7, 2), "");

    // The status cell is drawn in orange for the missing archive only.
    auto orangePixels = [&model] (int row)
    {
        // The image starts out fully transparent, so the alpha limit below counts only pixels that
        // the cell has painted.
        juce::Image image (juce::Image::ARGB, 80, 22, true);
        {
            juce::Graphics g (image);
            model.paintCell (g, row, 1, 80, 22, false);
        }
        int count = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // The comparison yields 0 or 1 and is added up. The limits admit a strong orange
                // and leave out most of the softened letter edges, so more than ten hits mean real
                // text.
                count += c.getAlpha () > 200 && c.getRed () > 200 && c.getGreen () > 60 &&
                         c.getGreen () < 120 && c.getBlue () < 40;
            }
        return count;
    };
    EXPECT_GT (orangePixels (rock), 10);
    EXPECT_EQ (orangePixels (harbour), 0);
}

TEST_F (SoundbankPage, RemoveNeedsASelectedRowAndExportExactlyOneExportable)
{
    ASSERT_TRUE (files.file ("rock.sonivo").deleteFile ());
    library->reloadSoundbankList ();
    table->updateContent ();

    struct Case
    {
        const char* name;
        // The cases name fixture members, not ids, and each is turned into a row when it is
        // selected, after the list was reloaded.
        std::vector<juce::int64 SoundbankPage::*> rows;
        bool remove, exportable;
    };
    // A soundbank whose archive is gone can still be removed but not exported. Two selected rows
    // allow removal too, while export needs exactly one.
    const Case cases[] = {
        {"none", {}, false, false},
        {"one available", {&SoundbankPage::harbourId}, true, true},
        {"one missing", {&SoundbankPage::rockId}, true, false},
        {"two", {&SoundbankPage::harbourId, &SoundbankPage::rockId}, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        table->deselectAllRows ();
        for (auto member : c.rows)
            table->selectRow (rowOf (this->*member), false, false);
        sonivo::test::pumpMessagesFor (20);
        EXPECT_EQ (page->getRemoveButton ()->isEnabled (), c.remove);
        EXPECT_EQ (page->getExportButton ()->isEnabled (), c.exportable);
    }
}

TEST_F (SoundbankPage, TheRemovalQuestionNamesOneSoundbankOrCountsSeveral)
{
    const juce::String tail =
        " from your library? This will permanently delete your tags and rating for the "
        "contained samples and can not be undone.\n";
    // The question is built from the titles alone, so it can be checked without a dialog. A single
    // title is quoted, while for several only their number is given.
    EXPECT_EQ (SoundbanksConfigComponent::makeRemovalQuestion ({"Rock Drums"}),
               "Are you sure you want to remove the soundbank 'Rock Drums'" + tail);
    EXPECT_EQ (SoundbanksConfigComponent::makeRemovalQuestion ({"A", "B", "C"}),
               "Are you sure you want to remove the 3 selected soundbanks" + tail);
}

TEST_F (SoundbankPage, RemovingAsksTwiceAndDeletesFilesOnlyOnTheSecondYes)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> answers;
        bool removed, filesDeleted;
    };
    const Case cases[] = {
        {"no", {"No"}, false, false},
        {"yes, keep files", {"Yes", "No"}, true, false},
        {"yes, delete files", {"Yes", "Yes"}, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The second case removes the bank, so the third must import it again. The new id is
        // stored in the fixture, since the selection and the sample count below depend on it.
        if (library->findSoundbankById (rockId) == nullptr)
            rockId = import (bankB (), "rock.sonivo");
        table->updateContent ();
        select ({rockId});
        pageServices.tasks.clear ();
        // Discards the refreshes caused by the update and the selection above, so that the check
        // at the end sees only those of the press.
        refreshed ();

        ModalScript script (c.answers);
        press (page->getRemoveButton (), script);
        ASSERT_GE (script.dialogs.size (), 1u);
        EXPECT_EQ (script.dialogs[0].title, "REMOVE SOUNDBANKS");
        EXPECT_EQ (script.dialogs[0].text,
                   SoundbanksConfigComponent::makeRemovalQuestion ({"Rock Drums"}));
        if (c.removed)
        {
            ASSERT_EQ (script.dialogs.size (), 2u);
            EXPECT_EQ (script.dialogs[1].title, "DELETE SOUNDBANK FILES");
            EXPECT_EQ (script.dialogs[1].text,
                       "Do you also want to delete the soundbank files from your computer?");
        }
        EXPECT_EQ (script.unexpected, 0);
        EXPECT_EQ (pageServices.tasks,
                   c.removed ? std::vector<std::string>{"remove"} : std::vector<std::string>{});
        // After a first No the question about the files must not appear, so the number of dialogs
        // has to equal the number of answers.
        EXPECT_EQ (script.dialogs.size (), c.answers.size ());
        EXPECT_EQ (library->findSoundbankById (rockId) == nullptr, c.removed);
        EXPECT_EQ (sampleCount (rockId) == 0, c.removed);
        // The archive goes only after the second Yes. Removing the soundbank from the library
        // alone leaves the file in place.
        EXPECT_EQ (files.file ("rock.sonivo").existsAsFile (), !c.filesDeleted);
        // The table is refreshed whatever the answer.
        EXPECT_TRUE (refreshed ());
    }
}

TEST_F (SoundbankPage, ARemovalThatFailsHalfwayKeepsEveryRowTagRatingAndFileAndSaysSo)
{
    const auto thirdId = import (namedBank ("Velvet Keys"), "velvet.sonivo");
    table->updateContent ();
    const auto harbourSample =
        scalar ("SELECT id FROM Sample WHERE soundbankId=" + juce::String (harbourId) + " LIMIT 1");
    const auto rockSample =
        scalar ("SELECT id FROM Sample WHERE soundbankId=" + juce::String (rockId) + " LIMIT 1");
    library->setSampleTags ({harbourSample, rockSample}, "night");
    library->setSampleRating ({harbourSample, rockSample}, 4);
    // The edits are written in the background. Without waiting, the tag count taken below could be
    // too low and the comparison at the end would fail for the wrong reason.
    ASSERT_TRUE (library->waitForEdits (10000));
    const auto samplesBefore = scalar ("SELECT count(*) FROM Sample");
    const auto tagsBefore = scalar ("SELECT count(*) FROM SampleTag");

    // The second soundbank's row refuses to go, after the first one's rows went.
    select ({harbourId, rockId, thirdId});
    const auto selected = table->getSelectedRows ();
    ASSERT_EQ (selected.size (), 3);
    // The selected rows come in ascending order, whatever the order of selecting. The soundbank in
    // the middle is chosen, so one precedes the failure and one follows it.
    const auto secondId = library->getSoundbank (selected[1])->getId ();
    // The trigger aborts the deletion of this one row with a text of its own, which the error
    // dialog must later contain.
    exec ("CREATE TRIGGER refuse BEFORE DELETE ON Soundbank WHEN OLD.id=" +
          juce::String (secondId) + " BEGIN SELECT RAISE(ABORT, 'refused by test trigger'); END;");

    sonivo::test::StderrCapture quiet;
    ModalScript script ({"Yes", "Yes", "OK"});
    press (page->getRemoveButton (), script);

    ASSERT_EQ (script.dialogs.size (), 3u);
    // With several soundbanks the question shows only their number, so any three titles give the
    // expected text.
    EXPECT_EQ (script.dialogs[0].text,
               SoundbanksConfigComponent::makeRemovalQuestion ({"A", "B", "C"}));
    EXPECT_EQ (script.dialogs[2].title, "REMOVE SOUNDBANKS");
    EXPECT_TRUE (script.dialogs[2].text.contains ("refused by test trigger"))
        << script.dialogs[2].text;
    // The list in memory is checked as well as the database, since either could have lost the
    // first soundbank before the second one failed.
    EXPECT_EQ (library->getNumSoundbanks (), 3);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Soundbank"), 3);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Sample"), samplesBefore);
    EXPECT_EQ (scalar ("SELECT count(*) FROM SampleTag"), tagsBefore);
    EXPECT_EQ (library->getSampleRating (harbourSample), 4);
    EXPECT_EQ (library->getSampleTags (rockSample), "night");
    // The user agreed to delete the files, but a removal that was undone must leave them,
    // including that of the first soundbank.
    for (const char* name : {"harbour.sonivo", "rock.sonivo", "velvet.sonivo"})
        EXPECT_TRUE (files.file (name).existsAsFile ()) << name;
}

TEST_F (SoundbankPage, AddingAsksForTheAgreementThenImportsOptimisesAndRefreshes)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> answers;
        bool imported;
    };
    const Case cases[] = {
        {"accepted", {"ACCEPT", "YES"}, true},
        {"viewer declined", {"DECLINE"}, false},
        {"question refused", {"ACCEPT", "NO"}, false},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An accepted bank stays in the library for the following cases, so each case gets its own
        // title and file name.
        const auto title = "Velvet Keys " + juce::String (++index);
        const auto archive =
            writeArchive (namedBank (title), "velvet" + juce::String (index) + ".sonivo");
        const auto start = files.get ().getChildFile ("start");
        start.createDirectory ();
        SonivoSettings::setSampleFolder (start);
        platform.requests.clear ();
        // The chooser takes its answer from this queue, so the answer has to be there before the
        // button is pressed.
        platform.answers.push_back ({archive});
        pageServices.tasks.clear ();
        const int before = library->getNumSoundbanks ();
        refreshed ();

        ModalScript script (c.answers);
        press (page->getAddButton (), script);

        ASSERT_EQ (platform.requests.size (), 1u);
        EXPECT_EQ (platform.requests[0].title, "Add Soundbanks");
        EXPECT_EQ (platform.requests[0].initialLocation, start);
        EXPECT_EQ (platform.requests[0].filePatterns, "*.sonivo");
        EXPECT_TRUE (platform.requests[0].allowMultiple);
        EXPECT_FALSE (platform.requests[0].chooseFolders);
        ASSERT_GE (script.dialogs.size (), 1u);
        EXPECT_EQ (script.dialogs[0].kind, "window");
        EXPECT_TRUE (script.dialogs[0].text.contains ("LICENSE AGREEMENT"))
            << script.dialogs[0].text;
        EXPECT_EQ (pageServices.headings[pageServices.headings.size () - 1],
                   "Please review the license agreement for the soundbanks being added");
        // Declining the text in the viewer ends the matter, so the second question is expected
        // only in the cases with two answers.
        if (c.answers.size () > 1)
        {
            ASSERT_EQ (script.dialogs.size (), 2u);
            EXPECT_EQ (script.dialogs[1].title, "LICENSE AGREEMENT");
            EXPECT_EQ (script.dialogs[1].text,
                       "I have read the terms and conditions and I agree to it");
        }
        EXPECT_EQ (script.unexpected, 0);
        EXPECT_EQ (library->getNumSoundbanks (), before + (c.imported ? 1 : 0));
        EXPECT_EQ (library->findSoundbankByTitle (title) != nullptr, c.imported);
        // The button optimises also when nothing was accepted.
        const std::vector<std::string> expectedTasks =
            c.imported ? std::vector<std::string>{"import", "optimize"}
                       : std::vector<std::string>{"optimize"};
        EXPECT_EQ (pageServices.tasks, expectedTasks);
        EXPECT_TRUE (refreshed ());
        // The chosen archive does not come from the start folder's path, yet adding it must leave
        // the stored folder as it was.
        EXPECT_EQ (SonivoSettings::getSampleFolder (), start);
    }

    // A cancelled chooser does nothing at all.
    pageServices.tasks.clear ();
    // An empty list of files is what a cancelled chooser returns. The script has no answers,
    // because no dialog may appear.
    platform.answers.push_back ({});
    ModalScript none ({});
    press (page->getAddButton (), none);
    EXPECT_TRUE (none.dialogs.empty ());
    EXPECT_TRUE (pageServices.tasks.empty ());
}

TEST_F (SoundbankPage, AnAddWhoseSecondArchiveIsCorruptKeepsTheFirstAndStopsBeforeTheThird)
{
    const auto first = writeArchive (namedBank ("First Light"), "first.sonivo");
    const auto broken = files.file ("broken.sonivo");
    ASSERT_TRUE (broken.replaceWithText ("not an archive"));
    const auto third = writeArchive (namedBank ("Third Wave"), "third.sonivo");
    platform.answers.push_back ({first, broken, third});
    const auto soundbanksBefore = scalar ("SELECT count(*) FROM Soundbank");
    const auto samplesBefore = scalar ("SELECT count(*) FROM Sample");

    sonivo::test::StderrCapture quiet;
    // One agreement covers the three archives together. The OK closes the message about the broken
    // one.
    ModalScript script ({"ACCEPT", "YES", "OK"});
    refreshed ();
    press (page->getAddButton (), script);
    EXPECT_TRUE (refreshed ()); // the first soundbank shows

    ASSERT_EQ (script.dialogs.size (), 3u);
    EXPECT_EQ (script.dialogs[2].title, "FAILED TO ADD SOUNDBANK");
    EXPECT_TRUE (
        script.dialogs[2].text.startsWith ("The soundbank 'broken.sonivo' could not be opened."))
        << script.dialogs[2].text;
    // The second import is the broken archive, which was started and failed. A third entry would
    // mean that the run went on after the failure.
    EXPECT_EQ (pageServices.tasks,
               (std::vector<std::string>{"import", "import"})); // no optimisation
    auto* kept = library->findSoundbankByTitle ("First Light");
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (sampleCount (kept->getId ()), 1);
    EXPECT_EQ (library->findSoundbankByTitle ("Third Wave"), nullptr);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Soundbank"), soundbanksBefore + 1);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Sample"), samplesBefore + 1);
}

TEST_F (SoundbankPage,
        ADragHoldingAnyOtherFileIsRefusedWhileDraggingAndAFailingDropKeepsEarlierBanks)
{
    auto* peer = page->getPeer ();
    ASSERT_NE (peer, nullptr);
    // The peer expects positions relative to its own component, so the page's centre is converted.
    // The drag then hits the page and not another part of the dialog.
    const auto centre =
        peer->getComponent ().getLocalPoint (page, page->getLocalBounds ().getCentre ()).toFloat ();
    const auto archive = writeArchive (namedBank ("Dropped One"), "dropped.sonivo");

    juce::ComponentPeer::DragInfo mixed{
        {archive.getFullPathName (), files.file ("notes.txt").getFullPathName ()},
        {},
        centre.roundToInt ()};
    // A single foreign file is enough to refuse the whole drag, although the archive next to it
    // would be accepted alone.
    EXPECT_FALSE (peer->handleDragMove (mixed));
    // Ends the refused drag, so that the next one is judged afresh and not as its continuation.
    peer->handleDragExit (mixed);
    juce::ComponentPeer::DragInfo archives{{archive.getFullPathName ()}, {}, centre.roundToInt ()};
    EXPECT_TRUE (peer->handleDragMove (archives));
    EXPECT_TRUE (page->getMouseCursor () == juce::MouseCursor (juce::MouseCursor::CopyingCursor));
    peer->handleDragExit (archives);
    EXPECT_TRUE (page->getMouseCursor () == juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // A drop: the first archive goes in, the broken second stops the drop, no optimisation.
    const auto broken = files.file ("broken drop.sonivo");
    ASSERT_TRUE (broken.replaceWithText ("garbage"));
    const auto never = writeArchive (namedBank ("Never Reached"), "never.sonivo");
    sonivo::test::StderrCapture quiet;
    ModalScript script ({"ACCEPT", "YES", "OK"});
    refreshed ();
    // The drop is handed to the page directly, past the check made while dragging, so the text
    // file does reach it. It must be skipped without a dialog or an import task of its own.
    page->filesDropped ({archive.getFullPathName (), files.file ("notes.txt").getFullPathName (),
                         broken.getFullPathName (), never.getFullPathName ()},
                        10, 10);
    sonivo::test::pumpMessagesUntil ([&] { return script.allAnswered (); }, 10000);
    sonivo::test::pumpMessagesFor (50);

    ASSERT_EQ (script.dialogs.size (), 3u);
    EXPECT_EQ (script.dialogs[2].kind, "alert");
    EXPECT_EQ (script.dialogs[2].title, "Failed to add Soundbank");
    EXPECT_TRUE (script.dialogs[2].text.contains ("broken drop.sonivo")) << script.dialogs[2].text;
    // One import is for the good archive and one for the broken one. The text file and the last
    // archive add none, and the optimisation is left out after a failure.
    EXPECT_EQ (pageServices.tasks, (std::vector<std::string>{"import", "import"}));
    EXPECT_NE (library->findSoundbankByTitle ("Dropped One"), nullptr);
    EXPECT_EQ (library->findSoundbankByTitle ("Never Reached"), nullptr);
    EXPECT_TRUE (refreshed ());
}

TEST_F (SoundbankPage, ExportHandsTheChosenFolderToTheExportAndRevealGoesThroughThePlatform)
{
    select ({harbourId});
    const auto target = files.get ().getChildFile ("export");
    // The first answer is empty and stands for a cancelled chooser: the user is asked, but nothing
    // may be exported.
    platform.answers.push_back ({});
    page->buttonClicked (page->getExportButton ());
    EXPECT_TRUE (pageServices.exports.isEmpty ());
    ASSERT_EQ (platform.requests.size (), 1u);
    EXPECT_EQ (platform.requests[0].title,
               "Select target location for exporting soundbank 'Harbour Lights Grooves'");
    EXPECT_TRUE (platform.requests[0].chooseFolders);
    EXPECT_EQ (platform.requests[0].initialLocation,
               juce::File::getSpecialLocation (juce::File::userDesktopDirectory));

    platform.answers.push_back ({target});
    page->buttonClicked (page->getExportButton ());
    // The recorded entry joins title and target folder, so one comparison covers both. It is also
    // the sole entry, as the cancelled attempt left none.
    EXPECT_EQ (pageServices.exports,
               juce::StringArray ("Harbour Lights Grooves -> " + target.getFullPathName ()));

    // The location is opened for the row passed in, not for the selected one: the other soundbank
    // is still selected here.
    page->getModel ()->openSoundbankLocation (rowOf (rockId));
    EXPECT_EQ (platform.revealed, juce::Array<juce::File> ({files.file ("rock.sonivo")}));
}

TEST_F (SoundbankPage, AnArchiveFileThatCouldNotBeDeletedIsNamedToTheUser)
{
    // A file that no user may delete (also not root).
    const juce::String stuck = "/proc/self/status";
    // The path is changed in the database behind the library's back, so the list has to be
    // reloaded before the page can see it.
    exec ("UPDATE Soundbank SET fullPathName='" + stuck + "' WHERE id=" + juce::String (rockId) +
          ";");
    library->reloadSoundbankList ();
    table->updateContent ();
    select ({rockId});

    ModalScript script ({"Yes", "Yes", "OK"});
    press (page->getRemoveButton (), script);

    ASSERT_EQ (script.dialogs.size (), 3u);
    EXPECT_EQ (script.dialogs[2].title, "REMOVE SOUNDBANKS");
    EXPECT_TRUE (
        script.dialogs[2].text.contains ("The soundbank file could not be deleted: " + stuck))
        << script.dialogs[2].text;
    // A file that cannot be deleted does not bring the soundbank back: it is gone from the library
    // while the file still exists.
    EXPECT_EQ (library->findSoundbankById (rockId), nullptr);
    EXPECT_TRUE (juce::File (stuck).existsAsFile ());
}

TEST_F (SoundbankPage, RightClickingACellOffersToOpenTheSoundbankLocation)
{
    auto click = [this] (int row, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime ();
        const juce::MouseEvent event (juce::Desktop::getInstance ().getMainMouseSource (), {}, mods,
                                      0.0f, 0.0f, 0.0f, 0.0f, 0.0f, table, table, now, {}, now, 1,
                                      false);
        // The 2 is the id of the Name column. The event matters here for its modifiers, which tell
        // a left click from a right one.
        page->getModel ()->cellClicked (row, 2, event);
    };

    click (rowOf (harbourId), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    // A menu would open a little later and not within the call, so its absence can be judged only
    // after pumping for a while.
    sonivo::test::pumpMessagesFor (100);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent (), nullptr);

    click (rowOf (rockId), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil (
        [] { return juce::Component::getCurrentlyModalComponent () != nullptr; }, 2000));
    auto* menu = juce::Component::getCurrentlyModalComponent ();
    // The down key highlights the first entry of the open menu and the return key chooses it, so
    // no screen position is needed.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The choice takes effect after the menu has closed, so the test waits for the platform to be
    // called. If that does not happen in time, the comparison below fails.
    sonivo::test::pumpMessagesUntil ([this] { return !platform.revealed.isEmpty (); }, 2000);
    EXPECT_EQ (platform.revealed, juce::Array<juce::File> ({files.file ("rock.sonivo")}));
}
