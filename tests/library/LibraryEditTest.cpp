// Library edits: tags, ratings, adding and deleting soundbanks, userbank URLs, the import task.

#include "library/database/AddSoundbankTask.h"
#include "tests/library/LibraryObjectFixture.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"

namespace sonivo::test
{
using LibraryEdits = LibraryObjectFixture;

// Two samples of one bank are tagged, first one alone and then both. A call with a single id
// replaces that sample's tags, which is why each case finds just its own; a call with several ids
// adds to what is there.
TEST_F (LibraryEdits, TagsKeepQuotedTextTogetherAndRoundTrip)
{
    import (bankB(), "rock.sonivo");
    const auto a = scalar ("SELECT id FROM Sample WHERE name='01drm090_Groove_1.wav'");
    const auto b = scalar ("SELECT id FROM Sample WHERE name='02drm099_Groove_2.wav'");

    const struct
    {
        // Commas, semicolons and blanks separate tags, and double or single quotes hold one
        // together: the first text gives three tags, dark, punchy and the quoted pair with its
        // comma. A repeated word is kept as two tags, and empty text leaves the sample with none.
        const char* text;
        const char* stored; // sorted, joined with "|"
        const char* shown;
    } cases[] = {
        { "dark, \"big, wide\";  punchy", "big, wide|dark|punchy", "dark, \"big, wide\", punchy" },
        { "'Tom s' solo", "Tom s|solo", "\"Tom s\", solo" },
        { "dark dark", "dark|dark", "dark, dark" },
        { "", "", "" },
    };
    // Makes two tag texts comparable whatever their order. A comma inside double quotes does not
    // split, and tokens keep their quotes, so "big, wide" stays one entry; trim removes the blank
    // left after a separating comma.
    const auto sortedTags = [] (const juce::String& text)
    {
        juce::StringArray tags;
        tags.addTokens (text, ",", "\"");
        tags.trim();
        tags.sort (false);
        return tags;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        library->setSampleTags ({ a }, c.text);
        // Read back at once, before the file holds the edit, and from the file afterwards: the
        // same tags (the file's order is its index's).
        const auto shown = library->getSampleTags (a);
        ASSERT_TRUE (library->waitForEdits (10000));
        EXPECT_EQ (sortedTags (library->getSampleTags (a)), sortedTags (shown));
        // The rows are read from the table itself, so this has to come after waitForEdits; before
        // it the edit may not be in the file yet.
        auto stored = column ("SELECT tag FROM SampleTag WHERE sampleId=" + juce::String (a) + " ORDER BY tag");
        EXPECT_EQ (stored.joinIntoString ("|"), c.stored);
        EXPECT_EQ (sortedTags (shown), sortedTags (c.shown)) << shown;

        // What getSampleTags shows parses back into the same tags.
        library->setSampleTags ({ a }, shown);
        ASSERT_TRUE (library->waitForEdits (10000));
        EXPECT_EQ (column ("SELECT tag FROM SampleTag WHERE sampleId=" + juce::String (a) + " ORDER BY tag")
                       .joinIntoString ("|"),
                   c.stored);
    }

    // Several samples: the tag is added to each and nothing is removed.
    library->setSampleTags ({ a }, "old");
    library->setSampleTags ({ a, b }, "new");
    // Read before the file holds them and after, alike.
    for (bool written : { false, true })
    {
        SCOPED_TRACE (written ? "written" : "on their way");
        if (written)
        {
            ASSERT_TRUE (library->waitForEdits (10000));
        }
        // "old" was set first yet is expected second, in the same order whether or not the edits
        // have been written.
        EXPECT_EQ (library->getSampleTags (a), "new, old");
        EXPECT_EQ (library->getSampleTags (b), "new");
    }
    EXPECT_EQ (column ("SELECT tag FROM SampleTag WHERE sampleId=" + juce::String (a) + " ORDER BY tag"),
               juce::StringArray ({ "new", "old" }));
    EXPECT_EQ (column ("SELECT tag FROM SampleTag WHERE sampleId=" + juce::String (b)), juce::StringArray ("new"));
}

TEST_F (LibraryEdits, Ratings)
{
    import (bankB(), "rock.sonivo");
    const auto a = scalar ("SELECT id FROM Sample WHERE name='01drm090_Groove_1.wav'");
    const auto b = scalar ("SELECT id FROM Sample WHERE name='02drm099_Groove_2.wav'");
    library->setSampleRating ({ a, b }, 4);
    EXPECT_EQ (library->getSampleRating (a), 4);
    EXPECT_EQ (library->getSampleRating (b), 4);
    ASSERT_TRUE (library->waitForEdits (10000));
    EXPECT_EQ (library->getSampleRating (a), 4);
    // Counting over the whole table also shows that no third sample was rated.
    EXPECT_EQ (scalar ("SELECT count(*) FROM Sample WHERE rating=4"), 2);
    // An id without a sample gives 0 instead of an error.
    EXPECT_EQ (library->getSampleRating (987654), 0);
}

TEST_F (LibraryEdits, AddingSoundbanks)
{
    library->reloadSoundbankList();
    // Starts at a value that neither an import nor a mere path change ends with, so the 1.0 below
    // must have been set by addSoundbank.
    std::atomic<double> fresh { 0.5 };
    ASSERT_TRUE (makeHarbourLightsBank().writeTo (files.file ("harbour.sonivo")));
    StderrCapture quiet;
    const auto first = library->addSoundbank (files.file ("harbour.sonivo"), fresh);
    // The result holds the soundbank's id on success and the error text on failure. ASSERT stops
    // the test here, because std::get throws when the other type is held.
    ASSERT_TRUE (std::holds_alternative<juce::int64> (first));
    EXPECT_EQ (fresh.load(), 1.0);
    const auto harbourId = std::get<juce::int64> (first);
    const auto rockId = import (bankB ("Rock Drums 10"), "rock10.sonivo");
    import (bankB ("Rock Drums 9"), "rock9.sonivo");

    // Natural title order: 9 before 10.
    juce::StringArray titles;
    for (auto* soundbank : library->getSoundbanks())
        titles.add (soundbank->getTitle());
    // They were imported as 10 and then 9, and plain text order would also put 10 first, since '1'
    // sorts before '9'. The numbers have to be compared as numbers to give this list.
    EXPECT_EQ (titles, juce::StringArray ({ "Harbour Lights Grooves", "Rock Drums 9", "Rock Drums 10" }));
    // No saved pool is active: new soundbanks join the working pool.
    EXPECT_TRUE (library->getCurrentVivaroPoolContains (library->findSoundbankById (rockId)));

    // The same file again: the id, nothing changed.
    const auto rows = scalar ("SELECT count(*) FROM Sample");
    EXPECT_EQ (import (makeHarbourLightsBank(), "harbour.sonivo"), harbourId);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Sample"), rows);

    // The same file name in another folder: the stored path moves, no import.
    TempFolder elsewhere;
    const auto moved = elsewhere.file ("harbour.sonivo");
    // Moved, not copied, so the stored path no longer leads to a file when the new one is added.
    ASSERT_TRUE (files.file ("harbour.sonivo").moveFileTo (moved));
    std::atomic<double> progress { 0.5 };
    const auto result = library->addSoundbank (moved, progress);
    ASSERT_TRUE (std::holds_alternative<juce::int64> (result));
    EXPECT_EQ (std::get<juce::int64> (result), harbourId);
    // Progress went from 0.5 to 0.0 and not on to 1.0, as it does after an import.
    EXPECT_EQ (progress.load(), 0.0);
    // The path is checked in the soundbank object here and in its row below; both have to follow
    // the move.
    EXPECT_EQ (library->findSoundbankById (harbourId)->getFullPathName(), moved.getFullPathName());
    EXPECT_EQ (column ("SELECT fullPathName FROM Soundbank WHERE id=" + juce::String (harbourId)),
               juce::StringArray (moved.getFullPathName()));
    EXPECT_EQ (library->getNumSoundbanks(), 3);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Sample"), rows);

    // A broken archive: the error text, nothing added.
    const auto broken = files.file ("broken goods.sonivo");
    ASSERT_TRUE (broken.replaceWithText ("not an archive"));
    const auto failed = library->addSoundbank (broken, progress);
    ASSERT_TRUE (std::holds_alternative<juce::String> (failed));
    EXPECT_TRUE (std::get<juce::String> (failed).startsWith ("The soundbank 'broken goods.sonivo' could not be opened.\n "))
        << std::get<juce::String> (failed);
    // 1.0 marks the end of the attempt, not its success; the value was 0.0 after the path change
    // above.
    EXPECT_EQ (progress.load(), 1.0);
    EXPECT_EQ (library->getNumSoundbanks(), 3);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Soundbank"), 3);
}

// The counterpart to AddingSoundbanks, where no saved pool is active and an imported soundbank
// joins the working pool. The pool has to be created before the import for the difference to show.
TEST_F (LibraryEdits, NewSoundbanksStayOutOfTheWorkingPoolWhileASavedPoolIsActive)
{
    ASSERT_TRUE (library->createVivaroPool ("Saved", true));
    const auto id = import (bankB(), "rock.sonivo");
    EXPECT_FALSE (library->getCurrentVivaroPoolContains (library->findSoundbankById (id)));
}

TEST_F (LibraryEdits, DeletingSoundbanksWithAndWithoutFiles)
{
    const auto harbourId = import (makeHarbourLightsBank(), "harbour.sonivo");
    const auto rockId = import (bankB(), "rock.sonivo");
    // Gives SampleTag a row that belongs to the soundbank deleted first. Without it the count of 0
    // further down would hold even if the deletion left tags behind.
    library->setSampleTags ({ scalar ("SELECT id FROM Sample WHERE name='01drm090_Groove_1.wav'") }, "kept?");

    // With false the archive stays on disk, with true, as below, it is deleted as well. An empty
    // string means that nothing failed.
    EXPECT_EQ (library->deleteSoundbank ({ rockId }, false), "");
    EXPECT_TRUE (files.file ("rock.sonivo").existsAsFile());
    EXPECT_EQ (library->getNumSoundbanks(), 1);
    for (auto* table : { "Sample", "SoundbankFolder" })
        EXPECT_EQ (scalar ("SELECT count(*) FROM " + juce::String (table) + " WHERE soundbankId=" + juce::String (rockId)), 0);
    EXPECT_EQ (scalar ("SELECT count(*) FROM SampleTag"), 0);
    // Pool memberships name titles and stay.
    EXPECT_EQ (scalar ("SELECT count(*) FROM VivaroPoolSoundbank WHERE soundBankTitle='Rock Drums'"), 1);

    EXPECT_EQ (library->deleteSoundbank ({ harbourId }, true), "");
    EXPECT_FALSE (files.file ("harbour.sonivo").exists());
    EXPECT_EQ (library->getNumSoundbanks(), 0);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Soundbank"), 0);
}

TEST_F (LibraryEdits, AFailedDeletionKeepsRowsAndFiles)
{
    const auto id = import (bankB(), "rock.sonivo");
    // Makes the database refuse to delete a Soundbank row, with a text that can be recognised in
    // the returned errors.
    exec ("CREATE TRIGGER keep BEFORE DELETE ON Soundbank BEGIN SELECT RAISE(ABORT, 'kept by trigger'); END;");

    StderrCapture quiet;
    const auto errors = library->deleteSoundbank ({ id }, true);
    EXPECT_TRUE (errors.contains ("kept by trigger")) << errors;
    // Deleting the archive was requested too, but it has to stay while its row does, or the
    // library would list a soundbank that has no file.
    EXPECT_TRUE (files.file ("rock.sonivo").existsAsFile());
    EXPECT_EQ (library->getNumSoundbanks(), 1);
    // The bank has five samples. If their rows are removed before the trigger stops the deletion,
    // they must come back with the rollback.
    EXPECT_EQ (scalar ("SELECT count(*) FROM Sample WHERE soundbankId=" + juce::String (id)), 5);
}

TEST_F (LibraryEdits, AnArchiveFileThatCannotBeDeletedIsNamedAndAFolderStays)
{
    const auto stuckId = import (bankB(), "rock.sonivo");
    const auto folderId = import (makeHarbourLightsBank(), "harbour.sonivo");
    // A file that no user may delete (also not root), and a folder where an archive was.
    const juce::String stuck = "/proc/self/status";
    ASSERT_TRUE (juce::File (stuck).existsAsFile());
    const auto folder = files.file ("harbour folder.sonivo");
    ASSERT_TRUE (folder.createDirectory());
    // Written with SQL, past the library, so its soundbank objects need the reload below to pick
    // up these paths.
    exec ("UPDATE Soundbank SET fullPathName='" + stuck + "' WHERE id=" + juce::String (stuckId) + ";"
          "UPDATE Soundbank SET fullPathName='" + folder.getFullPathName() + "' WHERE id=" + juce::String (folderId) + ";");
    library->reloadSoundbankList();

    const auto errors = library->deleteSoundbank ({ stuckId, folderId }, true);
    // The whole text is compared, so the folder must not add a message of its own.
    EXPECT_EQ (errors, "The soundbank file could not be deleted: " + stuck);
    EXPECT_TRUE (folder.isDirectory());
    // Both soundbanks are gone although one file remains: a file that cannot be deleted does not
    // bring the rows back, unlike a deletion that fails in the database.
    EXPECT_EQ (library->getNumSoundbanks(), 0);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Sample"), 0);
}

TEST_F (LibraryEdits, UserbankUrlsResolveToStateAndLoopIndices)
{
    // One userbank with id 7 and two samples at loop indices 3 and 12. The stored URL starts with
    // "userbank:", while the URLs to resolve start with "usersample:" and end in a loop index.
    exec ("INSERT INTO Userbank VALUES (7, 'Set', 'userbank:USERBANKS/Set', 0, 0, '<state/>');"
          "INSERT INTO UserbankSample VALUES (NULL, 'a', 7, 3, 'sonivo:x');"
          "INSERT INTO UserbankSample VALUES (NULL, 'b', 7, 12, 'sonivo:y');");

    juce::Array<int> indices;
    EXPECT_EQ (library->resolveUserbankUrl ({ "usersample:USERBANKS/Set/12", "usersample:USERBANKS/Set/5",
                                              "usersample:USERBANKS/Set/3" },
                                            indices),
               "<state/>");
    // One entry for each URL, in the order of the URLs. Index 5 has no UserbankSample row and
    // gives 0.
    EXPECT_EQ (indices, juce::Array<int> ({ 12, 0, 3 }));

    juce::Array<int> none;
    EXPECT_EQ (library->resolveUserbankUrl ({ "usersample:USERBANKS/Other/1" }, none), "");
    // An unknown userbank gives empty state text but still a 0 for its URL, so positions in the
    // array keep matching the URLs.
    EXPECT_EQ (none, juce::Array<int> ({ 0 }));

    // Text in place of a loop index never reaches the statement, and spoils no other URL.
    juce::Array<int> odd;
    EXPECT_EQ (library->resolveUserbankUrl ({ "usersample:USERBANKS/Set/3) OR (1=1", "usersample:USERBANKS/Set/12" }, odd),
               "<state/>");
    // The 3 that starts the odd text is not taken as index 3, though a sample has it. That entry
    // is 0, and the URL after it still gives 12.
    EXPECT_EQ (odd, juce::Array<int> ({ 0, 12 }));
}

TEST (AddSoundbankTaskTitle, IsTheUpperCaseNameWithoutExtension)
{
    EXPECT_EQ (AddSoundbankTask::getTitleFor (juce::File ("/tmp/my loops.sonivo")), "IMPORTING: MY LOOPS");
}

using ImportTask = LibraryObjectFixture;

TEST_F (ImportTask, RunsTheImportOnItsThreadAndHandsBackTheResult)
{
    ASSERT_TRUE (bankB().writeTo (files.file ("rock.sonivo")));
    ASSERT_TRUE (files.file ("bad.sonivo").replaceWithText ("garbage"));

    struct Case
    {
        const char* file;
        bool succeeds;
    };
    for (const auto& c : { Case { "rock.sonivo", true }, Case { "bad.sonivo", false } })
    {
        SCOPED_TRACE (c.file);
        StderrCapture quiet;
        AddSoundbankTask task (*library, files.file (c.file));
        // Headless: the thread alone, without the window's modal loop.
        task.startThread();
        // Delivers messages for up to 20 seconds while the thread works. The result is taken after
        // the thread has ended, so a thread still running fails the test here.
        ASSERT_TRUE (pumpMessagesUntil ([&task] { return ! task.isThreadRunning(); }, 20000));
        const auto result = task.takeResult();
        // Both outcomes must leave a result, the failed one as error text; dereferencing an empty
        // optional below would be undefined.
        ASSERT_TRUE (result.has_value());
        EXPECT_EQ (std::holds_alternative<juce::int64> (*result), c.succeeds);
        EXPECT_EQ (task.getImportProgress(), 1.0);
    }
    // The good archive was added by the first task, and the failed one left no soundbank behind.
    EXPECT_EQ (library->getNumSoundbanks(), 1);
}
} // namespace sonivo::test
