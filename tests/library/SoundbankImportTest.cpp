/*
 * Builds small soundbank archives in a temporary folder, runs the real import on them and compares
 * the resulting database rows, error texts and progress values with exact expectations.
 * ArchiveTree writes ordinary archives, ArchiveWriter one whose header is set by hand, and the
 * fixture's import() hands the file to the provider while recording progress. Rows are read back
 * through SQL that joins columns with "|", so that one string stands for one row. Failed imports
 * are judged by their error code and text and by the rows they leave, successful ones also by
 * opening sample URLs back to the archive members. Several tests prepare the database with
 * triggers, locks or hand-written rows before they import, so the order of their steps matters.
 */
#include "library/archive/SampleUrlPaths.h"
#include "library/archive/SonivoSoundbankProvider.h"
#include "library/items/SoundbankFolder.h"
#include "library/items/SoundbankSample.h"
#include "library/sqlite/SQLiteConnection.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using sonivo::test::ArchiveTree;
using sonivo::test::ArchiveWriter;
using sonivo::test::makeInfoPlist;
using sonivo::test::makeSineWav;
using sonivo::test::SchemaDatabase;
using sonivo::test::TempFolder;

namespace
{
// GoogleTest builds a new fixture for each test, so database, folder and progress start afresh.
// Literal ids in the expected rows, such as parent folder 3 in the example test, depend on this.
class SoundbankImport : public ::testing::Test
{
protected:
    // Runs one import with the default options. Progress is cleared first, so after several
    // imports in one test it holds the values of the last one. Tests that need options call the
    // provider directly and leave progress as it was.
    SoundbankImportResult import (const juce::File& archive)
    {
        progress.clear();
        // A named local, so it lives until the import in the return statement has finished; an
        // unnamed temporary would end at its own semicolon.
        sonivo::test::StderrCapture quiet; // grammar diagnostics
        return SonivoSoundbankProvider::loadFromArchive (archive, [this] (double value) { progress.push_back (value); });
    }

    // Without a name, each call writes to the same "bank.sonivo", so a test that needs two
    // archives side by side has to name them. The check is an EXPECT because the fatal ASSERT form
    // cannot be used in a function that returns a value.
    juce::File write (const ArchiveTree& tree, const juce::String& name = "bank.sonivo")
    {
        const auto file = files.file (name);
        EXPECT_TRUE (tree.writeTo (file));
        return file;
    }

    // Property list with a title and a serial. The first four digits of the serial end up as the
    // soundbank's serialPrefix: the default 90010042 gives 9001, and "77770001" in the failing
    // insertion test gives 7777.
    static juce::String infoPlist (const juce::String& title, const juce::String& serial = "90010042")
    {
        juce::StringPairArray pairs;
        pairs.set ("title", title);
        pairs.set ("serial", serial);
        return makeInfoPlist (pairs);
    }

    // Sums four counts, none of which can be negative, so 0 proves that all four tables are empty.
    // Instrument and SoundbankGenre are left out: a failed import may leave a genre row, and
    // instruments are compared by their count before and after.
    juce::int64 rowsOfAnyImport() const
    {
        return db.scalar ("SELECT (SELECT count(*) FROM Soundbank) + (SELECT count(*) FROM SoundbankFolder)"
                          " + (SELECT count(*) FROM Sample) + (SELECT count(*) FROM SampleAncestor)");
    }

    /** Opens every imported sample's URL through the URL lookup and compares the member's
        bytes with the bytes the archive was written with. */
    void expectEverySampleUrlOpensItsMember (const juce::File& archive, const ArchiveTree& tree, const juce::String& title)
    {
        const VXArchive::VXFileArchiveReader reader (archive);
        // A failed ASSERT leaves this helper but not the test that called it, so later checks in
        // that test still run.
        ASSERT_EQ (reader.result, 0);
        // Both lists are ordered by id, so index i means the same sample in each.
        const auto urls = db.column ("SELECT url FROM Sample ORDER BY id");
        const auto names = db.column ("SELECT name FROM Sample ORDER BY id");
        // Without this check, an import that stored no samples would pass, as the loop below would
        // not run once.
        ASSERT_FALSE (urls.isEmpty());

        for (int i = 0; i < urls.size(); ++i)
        {
            SCOPED_TRACE (urls[i]);
            const auto prefix = "sonivo:" + title + "/";
            ASSERT_TRUE (urls[i].startsWith (prefix));
            // The lookup gets the path below the title: "sonivo:T/Loops/Bass/01Bas120_C_1.wav"
            // with title "T" is looked up as "Loops/Bass/01Bas120_C_1.wav".
            const auto index = SampleUrlPaths::findMember (reader, urls[i].substring (prefix.length()));
            ASSERT_GE (index, 0) << "the URL opens no member";
            // A lookup that finds some member is not enough: its file name has to be the one
            // stored with the sample.
            EXPECT_EQ (SampleUrlPaths::fileNameOf (reader.entryPaths[index]), names[i]);

            std::unique_ptr<juce::InputStream> stream (reader.createEntryStream ((size_t) index));
            ASSERT_NE (stream, nullptr);
            juce::MemoryBlock bytes;
            stream->readIntoMemoryBlock (bytes);
            // The written bytes are found by the path the reader reports, not by the URL, because
            // a URL may spell its folders differently from the member it opens.
            EXPECT_EQ (bytes, tree.getData (tree.getPaths().indexOf (reader.entryPaths[index])));
        }
    }

    SchemaDatabase db;
    TempFolder files;
    // Values passed to the callback by the latest import(), in the order they came.
    std::vector<double> progress;
};
} // namespace

// The cases run from a path that is no file to metadata that is no XML. They share one error code,
// so the text is what tells them apart, and none of them may leave a row.
TEST_F (SoundbankImport, ArchiveAndMetadataProblemsGiveTheirTextsAndWriteNothing)
{
    // A directory carrying an archive's name must give the same text as a path where nothing
    // exists.
    files.file ("folder.sonivo").createDirectory();
    // Creates a file of zero bytes, which is reported as not accessible, unlike the garbage file
    // below, which has content in the wrong format.
    files.file ("zero.sonivo").create();
    files.file ("garbage.sonivo").replaceWithText ("PK\x03\x04 this is a zip file");

    ArchiveWriter noCount;
    noCount.addMember ("Info.plist", {});
    // Overrides the count although a member was added, so the archive states 0 entries while it
    // holds data; the stated count decides that it is reported as empty.
    noCount.entryCount = 0u;
    noCount.writeTo (files.file ("count0.sonivo"));

    ArchiveTree noInfo;
    noInfo.add ("a.wav", makeSineWav (440, 0.01));
    write (noInfo, "noinfo.sonivo");

    ArchiveTree nestedInfo;
    // Neither member counts as metadata: one lies in a folder, the other differs in case. The
    // import therefore has to look for exactly "Info.plist" at the top level.
    nestedInfo.add ("Docs/Info.plist", infoPlist ("T"));
    nestedInfo.add ("info.plist", infoPlist ("T"));
    write (nestedInfo, "nestedinfo.sonivo");

    ArchiveTree emptyInfo;
    // The member exists but has no bytes, which gives another text than a missing member.
    emptyInfo.add ("Info.plist", juce::MemoryBlock());
    write (emptyInfo, "emptyinfo.sonivo");

    ArchiveTree badXml;
    // The dict is closed but the plist element never is, hence "unmatched tags" in the expected
    // text.
    badXml.add ("Info.plist", juce::String ("<plist><dict><key>title</key></dict>"));
    write (badXml, "badxml.sonivo");

    struct Case
    {
        const char* file;
        // Compared as a whole, not searched for a fragment, so any change of wording in the import
        // has to be repeated here.
        juce::String text;
    };
    const Case cases[] = {
        { "folder.sonivo", "The specified file does not exist." },
        { "missing.sonivo", "The specified file does not exist." },
        { "zero.sonivo", "The specified file is not accessible." },
        { "garbage.sonivo", "The specified file is not a valid Sonivo soundbank." },
        { "count0.sonivo", "The specified soundbank is empty." },
        { "noinfo.sonivo", "The soundbank you specified doesn't contain required metadata information" },
        { "nestedinfo.sonivo", "The soundbank you specified doesn't contain required metadata information" },
        { "emptyinfo.sonivo", "Could not read the required metadata from soundbank file [2]" },
        { "badxml.sonivo", "Failed to parse metadata xml: Info.plist in \"badxml.sonivo\" is not well-formed XML: unmatched tags" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto result = import (files.file (c.file));
        EXPECT_FALSE (result.wasSuccessful());
        EXPECT_EQ (result.errorCode, SoundbankImportResult::archiveUnusable);
        EXPECT_EQ (result.errorText, c.text);
        EXPECT_EQ (rowsOfAnyImport(), 0);
    }
}

TEST_F (SoundbankImport, AHostilePropertyListIsRefusedWithTheArchivesNameAndWritesNothing)
{
    // Each of these overflowed the stack of the thread that imported it.
    const auto repeated = juce::String::repeatedString;
    // The first list opens 200000 elements and never closes them, yet the expected reason is the
    // depth, so the limit of 64 has to take effect before the missing end tags are noticed. The
    // second is balanced, so depth is its one problem. In the third, the entity "a" contains a
    // reference to itself, so expanding it would never end.
    const std::pair<const char*, juce::String> plists[] = {
        { "deep.sonivo", "<plist><dict><key>title</key><string>T</string>" + repeated ("<a>", 200000) + "</dict></plist>" },
        { "arrays.sonivo", "<plist><dict><key>title</key>" + repeated ("<array>", 300000) + repeated ("</array>", 300000)
                               + "</dict></plist>" },
        { "entity.sonivo", "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"x&a;\">]>"
                           "<plist><dict><key>title</key><string>&a;</string></dict></plist>" },
    };
    // Matched with the lists above by index, so both arrays have to keep the same order and
    // length.
    const juce::String reasons[] = { " nests its elements more than 64 levels deep", " nests its elements more than 64 levels deep",
                                     " holds XML that cannot be read safely (an entity, a declaration or a malformed tag)" };
    for (size_t i = 0; i < std::size (plists); ++i)
    {
        SCOPED_TRACE (plists[i].first);
        ArchiveTree tree;
        tree.add ("Info.plist", plists[i].second);
        // A sample that could be imported lies beside the bad metadata, so finding no rows shows
        // that the refusal stopped the whole import and not merely that there was nothing to
        // store.
        tree.add ("Loops/01Bas120_C_1.wav", makeSineWav (65.41, 0.01));
        const auto result = import (write (tree, plists[i].first));
        EXPECT_FALSE (result.wasSuccessful());
        EXPECT_EQ (result.errorCode, SoundbankImportResult::archiveUnusable);
        EXPECT_EQ (result.errorText, "Failed to parse metadata xml: Info.plist in \"" + juce::String (plists[i].first) + "\""
                                         + reasons[i]);
        EXPECT_EQ (rowsOfAnyImport(), 0);
    }

    // The document type declaration that property lists carry is read as before.
    ArchiveTree withDoctype;
    // This declaration names an external definition but declares nothing itself, unlike the entity
    // case above with its bracketed part. A check that refused each DOCTYPE would turn away
    // ordinary property lists.
    withDoctype.add ("Info.plist", juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                                 "<plist version=\"1.0\"><dict><key>title</key><string>Typed</string>"
                                                 "<key>serial</key><string>90010042</string></dict></plist>\n"));
    withDoctype.add ("Loops/01Bas120_C_1.wav", makeSineWav (65.41, 0.01));
    const auto typed = import (write (withDoctype, "typed.sonivo"));
    ASSERT_TRUE (typed.wasSuccessful()) << typed.errorText;
    EXPECT_EQ (typed.soundbank->getTitle(), "Typed");
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Sample"), 1);
}

TEST_F (SoundbankImport, TheExampleArchiveGivesExactlyItsRows)
{
    ArchiveTree tree;
    tree.add ("Info.plist", infoPlist ("T"));
    tree.add ("Loops/Bass/01Bas120_C_1.wav", makeSineWav (65.41, 0.05));
    const auto archive = write (tree);

    const auto result = import (archive);
    ASSERT_TRUE (result.wasSuccessful()) << result.errorText;
    const auto& soundbank = *result.soundbank;
    EXPECT_EQ (soundbank.getTitle(), "T");
    ASSERT_NE (soundbank.getRootFolder(), nullptr);
    // The top folder is the one at hierarchy level 0; the object returned by the import has to
    // carry the id of that stored row.
    EXPECT_EQ (soundbank.getRootFolder()->getId(), db.scalar ("SELECT id FROM SoundbankFolder WHERE hierarchyLevel=0"));

    EXPECT_EQ (db.column ("SELECT id || '|' || fullPathName || '|' || serialPrefix || '|' || title || '|' || genre || '|' || rndEnabled FROM Soundbank"),
               juce::StringArray (juce::String (soundbank.getId()) + "|" + archive.getFullPathName() + "|9001|T|House - Deep House|0"));
    // In SQLite, joining NULL with || makes the whole result NULL, so the missing parent of the
    // top folder is replaced by the text 'NULL'. Ids count up from 1 in the new database, so each
    // folder here has the row before it as its parent.
    EXPECT_EQ (db.column ("SELECT name || '|' || url || '|' || ifnull(parentId, 'NULL') || '|' || hierarchyLevel FROM SoundbankFolder ORDER BY id"),
               juce::StringArray ({ "T|sonivo:T|NULL|0", "Loops|sonivo:T/Loops|1|1", "Bass|sonivo:T/Loops/Bass|2|2" }));
    // The file name "01Bas120_C_1.wav" gives abbreviation Bas, tempo 120 and key C. A tempo of 120
    // falls into "120 - 130", so the lower bound belongs to its group. The last column checks that
    // the group is stored as text.
    EXPECT_EQ (db.column ("SELECT name || '|' || url || '|' || parentId || '|' || instrAbbr || '|' || bpm || '|' || bpmGroup || '|' || key"
                          " || '|' || sampleType || '|' || folderType || '|' || rating || '|' || typeof(bpmGroup) FROM Sample"),
               juce::StringArray ("01Bas120_C_1.wav|sonivo:T/Loops/Bass/01Bas120_C_1.wav|3|Bas|120|120 - 130|C|2|2|0|text"));
    // Ancestors are written from the nearest folder up to the top one, so a sample two folders
    // below the title has three rows.
    EXPECT_EQ (db.column ("SELECT f.name FROM SampleAncestor a JOIN SoundbankFolder f ON f.id = a.folderId ORDER BY a.id"),
               juce::StringArray ({ "Bass", "Loops", "T" }));
    EXPECT_EQ (db.column ("SELECT family FROM Instrument WHERE abbr='Bas'"), juce::StringArray ("Other"))
        << "unknown abbreviations are filed under Other";

    expectEverySampleUrlOpensItsMember (archive, tree, "T");
}

// Progress values are compared one by one and in order, including the repeated ones, so adding or
// dropping a step in the import means changing this list.
TEST_F (SoundbankImport, ProgressRunsThroughItsStepsInOrder)
{
    ArchiveTree tree;
    tree.add ("Info.plist", infoPlist ("P"));
    tree.add ("a/01bse120_C_1.wav", makeSineWav (100, 0.01));
    tree.add ("a/readme.txt", juce::String ("not a sample"));
    tree.add ("b/02bse120_C_1.wav", makeSineWav (100, 0.01));
    tree.add ("b/03bse120_C_1.wav", makeSineWav (100, 0.01));

    ASSERT_TRUE (import (write (tree)).wasSuccessful());
    // The archive has five members, counting Info.plist and the text file. Member i reports 0.2 +
    // 0.7 * i / 5, giving 0.2, 0.34, 0.48, 0.62 and 0.76; the first of these fits the second 0.2.
    // No value is reported after the last member, so the import ends at 0.76 and not at 0.9.
    const std::vector<double> expected { 0.05, 0.10, 0.12, 0.15, 0.15, 0.2, 0.2, 0.2 + 0.7 * 1 / 5, 0.2 + 0.7 * 2 / 5,
                                         0.2 + 0.7 * 3 / 5, 0.2 + 0.7 * 4 / 5 };
    ASSERT_EQ (progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (progress[i], expected[i], 1e-12) << "step " << i;

    // The overload that stores into an atomic has no list of steps, so the last value is what can
    // be checked: a missing file stops the import right after its first step, at 0.05.
    std::atomic<double> atomicProgress { 0.0 };
    // This call bypasses import(), so it needs its own capture.
    sonivo::test::StderrCapture quiet;
    EXPECT_FALSE (SonivoSoundbankProvider::loadFromArchive (files.file ("missing"), atomicProgress).wasSuccessful());
    EXPECT_EQ (atomicProgress.load(), 0.05);
}

TEST_F (SoundbankImport, ARealisticSoundbankIsImportedAndBrowsable)
{
    const auto tree = sonivo::test::makeHarbourLightsBank();
    const auto archive = write (tree);
    const auto result = import (archive);
    ASSERT_TRUE (result.wasSuccessful()) << result.errorText;

    EXPECT_EQ (db.column ("SELECT name || '|' || hierarchyLevel FROM SoundbankFolder ORDER BY id"),
               juce::StringArray ({ "Harbour Lights Grooves|0", "Loops|1", "Bass|2", "Drums|2", "Keys|2", "One Shots|1", "Mixes|1" }));
    // The rows show how names are read: "a#" keeps its spelling, a tempo of 000 is stored as 0
    // with the group " (N/A)", and "4-4_F#" on a synth loop gives no key. Group and key write the
    // missing value with a leading space.
    EXPECT_EQ (db.column ("SELECT name || '|' || instrAbbr || '|' || bpm || '|' || bpmGroup || '|' || key || '|' || sampleType || '|' || folderType"
                          " FROM Sample ORDER BY id"),
               juce::StringArray ({ "01bse120_C_1.wav|bse|120|120 - 130|C|2|2",
                                    "02bse120-a#_2.wav|bse|120|120 - 130|a#|2|2",
                                    "03drm120_Groove_C_1.wav|drm|120|120 - 130| (N/A)|2|2",
                                    "04pno090Dm.wav|pno|90|090 - 100| (N/A)|2|2",
                                    "05syn140_4-4_F#_3.wav|syn|140|140 - 150| (N/A)|2|2",
                                    "06bde000_s.wav|bde|0| (N/A)| (N/A)|3|2",
                                    "07mix120_Full_1.wav|mix|120|120 - 130| (N/A)|1|1",
                                    "08bse120_C_1.WAV|bse|120|120 - 130|C|2|1" }))
        << "Drums keep no key; the mix folder's type covers the bass after the mix; .WAV counts, Readme.txt not";
    // Five samples lie two folders below the top and have three ancestors each, three lie one
    // folder below and have two each: 15 + 6 = 21 rows.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SampleAncestor"), 5 * 3 + 3 * 2);

    // Browse it as the library will after a reload.
    SonivoSoundbank::Ptr stored (new SonivoSoundbank (result.soundbank->getId(), archive.getFullPathName(), "9001",
                                                      "Harbour Lights Grooves", "House"));
    // This object was given just an id and some texts, not the folders the import built, so its
    // tree has to come from the stored rows.
    ASSERT_NE (stored->getRootFolder(), nullptr);
    juce::ReferenceCountedArray<SoundbankSample> samples;
    collectSamples (samples, stored->getRootFolder());
    ASSERT_EQ (samples.size(), 8);
    EXPECT_EQ (samples[0]->getUrl(), "sonivo:Harbour Lights Grooves/Loops/Bass/01bse120_C_1.wav");
    // The alias is put together from tempo, instrument name and key. The sample at index 5 has
    // tempo 0 and no key, so its instrument name stands alone.
    EXPECT_EQ (samples[0]->getAliasName(), "120 BPM E-Bass KEY C");
    EXPECT_EQ (samples[5]->getAliasName(), "E-Bassdrum");
    stored->releaseRootFolder();
    result.soundbank->releaseRootFolder();

    expectEverySampleUrlOpensItsMember (archive, tree, "Harbour Lights Grooves");
}

TEST_F (SoundbankImport, TopLevelMembersAndFoldersDifferingInCaseGetUrlsThatOpenThem)
{
    ArchiveTree tree;
    tree.add ("Info.plist", infoPlist ("Case Bank"));
    tree.add ("kick.wav", makeSineWav (50, 0.01));
    tree.add ("Drums/01drm100_1.wav", makeSineWav (60, 0.01));
    // Each member has its own sine frequency, so the byte comparison at the end notices a URL that
    // opens a member of similar path instead of its own.
    tree.add ("drums/02drm100_1.wav", makeSineWav (70, 0.01));
    tree.add ("DRUMS/Fills/03fil100_1.wav", makeSineWav (80, 0.01));
    tree.add ("drums/fills/04fil100_1.wav", makeSineWav (90, 0.01));
    const auto archive = write (tree);

    const auto result = import (archive);
    ASSERT_TRUE (result.wasSuccessful()) << result.errorText;
    result.soundbank->releaseRootFolder();

    // A top-level file gets its own name as a folder, hence "kick.wav/kick.wav". "Drums" is stored
    // before "drums" and gives both their spelling. Sample 04 gets its row before 03 although it
    // was added later, so "fills" is the spelling under which the member from "DRUMS/Fills" is
    // filed.
    EXPECT_EQ (db.column ("SELECT url FROM Sample ORDER BY id"),
               juce::StringArray ({ "sonivo:Case Bank/kick.wav/kick.wav", "sonivo:Case Bank/Drums/01drm100_1.wav",
                                    "sonivo:Case Bank/Drums/02drm100_1.wav", "sonivo:Case Bank/Drums/fills/04fil100_1.wav",
                                    "sonivo:Case Bank/Drums/fills/03fil100_1.wav" }))
        << "the URL form stays as the tree makes it: each folder spelled as first stored";

    const VXArchive::VXFileArchiveReader reader (archive);
    EXPECT_EQ (reader.indexOf ("kick.wav/kick.wav"), -1) << "why a plain path lookup cannot open these URLs";
    EXPECT_EQ (reader.indexOf ("Drums/02drm100_1.wav"), -1);
    // The lookup has to bridge both differences: "Drums/02drm100_1.wav" must open the member
    // "drums/02drm100_1.wav", which the plain indexOf() above does not find.
    expectEverySampleUrlOpensItsMember (archive, tree, "Case Bank");
}

TEST_F (SoundbankImport, MixFlagIsDecidedByTheFirstSampleOfEachFolderRun)
{
    ArchiveTree tree;
    tree.add ("Info.plist", infoPlist ("M"));
    tree.add ("Kit/01mix120_1.wav", makeSineWav (100, 0.01));
    tree.add ("Kit/02Bas120_1.wav", makeSineWav (100, 0.01));
    tree.add ("Other/03Bas120_1.wav", makeSineWav (100, 0.01));
    tree.add ("Other/04mix120_1.wav", makeSineWav (100, 0.01));

    const auto result = import (write (tree));
    ASSERT_TRUE (result.wasSuccessful());
    result.soundbank->releaseRootFolder();
    // The sample type follows each sample's own name, the folder type the first sample of its
    // folder. Kit starts with a mix, so its bass has 2|1; Other starts with a bass, so its mix has
    // 1|2.
    EXPECT_EQ (db.column ("SELECT sampleType || '|' || folderType FROM Sample ORDER BY id"),
               juce::StringArray ({ "1|1", "2|1", "2|2", "1|2" }));
}

// An archive without samples is a success, not an error. The Docs folder gets no row because no
// sample lies in it.
TEST_F (SoundbankImport, MetadataWithoutSamplesGivesASoundbankWithItsTopFolderOnly)
{
    ArchiveTree tree;
    tree.add ("Info.plist", infoPlist ("Bare"));
    tree.add ("Docs/manual.pdf", juce::String ("%PDF"));

    const auto result = import (write (tree));
    ASSERT_TRUE (result.wasSuccessful());
    EXPECT_EQ (db.column ("SELECT name FROM SoundbankFolder"), juce::StringArray ("Bare"));
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Sample"), 0);
    EXPECT_TRUE (result.soundbank->getRootFolder()->getChildren().isEmpty());
    result.soundbank->releaseRootFolder();
}

TEST_F (SoundbankImport, TextsFromTheArchiveAreStoredLiterallyNeverRunAsSql)
{
    // Holds both kinds of quote, a closing bracket, a semicolon and a comment mark, so it would
    // end a quoted SQL text early if it were pasted into a statement unescaped.
    const juce::String title = "Rock'n'Roll\"); DROP TABLE Sample; --";
    ArchiveTree tree;
    tree.add ("Info.plist", infoPlist (title));
    tree.add ("It's/01bse120_'); DELETE FROM Soundbank; --_C_1.wav", makeSineWav (100, 0.01));

    const auto result = import (write (tree));
    ASSERT_TRUE (result.wasSuccessful()) << result.errorText;
    result.soundbank->releaseRootFolder();
    EXPECT_EQ (db.column ("SELECT title FROM Soundbank"), juce::StringArray (title));
    // Doubles as the check that the Sample table still exists and that the name came back
    // character for character.
    EXPECT_EQ (db.column ("SELECT name FROM Sample"), juce::StringArray ("01bse120_'); DELETE FROM Soundbank; --_C_1.wav"));
    EXPECT_EQ (db.column ("SELECT url FROM SoundbankFolder WHERE hierarchyLevel=1"), juce::StringArray ("sonivo:" + title + "/It's"));
}

TEST_F (SoundbankImport, AFailingSampleInsertionLeavesNothingBehind)
{
    // Refuses just the names starting with 03, so samples 01 and 02 are accepted first. The empty
    // tables at the end therefore show that written rows were taken back, not that nothing had
    // been written.
    db.exec ("CREATE TRIGGER refuseSample BEFORE INSERT ON Sample WHEN NEW.name LIKE '03%'"
             " BEGIN SELECT RAISE(ABORT, 'sample refused'); END;");
    // Taken before the import because the unknown abbreviation "Zzz" would otherwise add an
    // instrument row; the count has to be the same after the failure.
    const auto instrumentsBefore = db.scalar ("SELECT count(*) FROM Instrument");

    ArchiveTree tree;
    tree.add ("Info.plist", infoPlist ("Doomed", "77770001"));
    tree.add ("A/01Zzz120_C_1.wav", makeSineWav (100, 0.01));
    tree.add ("A/02bse120_C_1.wav", makeSineWav (100, 0.01));
    tree.add ("B/03bse120_C_1.wav", makeSineWav (100, 0.01));
    tree.add ("B/04bse120_C_1.wav", makeSineWav (100, 0.01));

    const auto result = import (write (tree));
    EXPECT_FALSE (result.wasSuccessful());
    EXPECT_EQ (result.errorCode, SoundbankImportResult::databaseFailed);
    EXPECT_TRUE (result.errorText.contains ("sample refused")) << result.errorText;
    EXPECT_TRUE (result.errorText.contains ("\n"));
    EXPECT_EQ (rowsOfAnyImport(), 0);
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Instrument"), instrumentsBefore) << "no Other row for Zzz";
    // Info.plist is member 0, so B/03 is member 3 and its value is 0.2 + 0.7 * 3 / 5 = 0.62. The
    // value is reported before the member is stored, and member 4 is not reached.
    EXPECT_EQ (progress.back(), 0.2 + 0.7 * 3 / 5) << "stopped at the failing member";
    EXPECT_EQ (db.column ("SELECT name FROM SoundbankGenre WHERE serialPrefix='7777'"), juce::StringArray ("Various"))
        << "the genre row was committed on its own connection before the import wrote";
}

TEST_F (SoundbankImport, ACommitThatFailsIsReportedAsAFailure)
{
    ArchiveTree tree;
    tree.add ("Info.plist", infoPlist ("Blocked"));
    tree.add ("A/01bse120_C_1.wav", makeSineWav (100, 0.01));
    const auto archive = write (tree);

    // Another connection holds a read transaction for the whole import: the import can write
    // its rows but its commit waits out the busy timeout and fails. The timeout is shortened
    // so that the test does not wait the product's 10 s.
    struct ShortBusyTimeout
    {
        // The timeout is static and outlives the test. The destructor puts it back even when a
        // failed ASSERT below leaves the test early; otherwise later tests would run with 300 ms.
        ShortBusyTimeout() { SQLiteConnection::setBusyTimeoutMs (300); }
        ~ShortBusyTimeout() { SQLiteConnection::setBusyTimeoutMs (SQLiteConnection::defaultBusyTimeoutMs); }
    } shortTimeout;

    sqlite3* reader = nullptr;
    ASSERT_EQ (sqlite3_open (db.getFile().getFullPathName().toRawUTF8(), &reader), SQLITE_OK);
    // A plain BEGIN takes no lock in SQLite; the SELECT after it starts the read, and the open
    // transaction then keeps the lock.
    ASSERT_EQ (sqlite3_exec (reader, "BEGIN; SELECT count(*) FROM Soundbank;", nullptr, nullptr, nullptr), SQLITE_OK);

    const auto result = import (archive);
    // Ends the read after the import has returned. Ended any sooner, the lock would be gone and
    // the commit could succeed.
    sqlite3_exec (reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close (reader);

    EXPECT_FALSE (result.wasSuccessful());
    EXPECT_EQ (result.errorCode, SoundbankImportResult::databaseFailed);
    // SQLite's own message for a busy database is "database is locked"; the import has to pass it
    // on in its error text.
    EXPECT_TRUE (result.errorText.contains ("locked")) << result.errorText;
    EXPECT_EQ (rowsOfAnyImport(), 0);
}

TEST_F (SoundbankImport, StatisticsAreGatheredAgainWhenAnImportLeavesThemOutdated)
{
    // The first number of the sample table's index statistics: its rows when they were gathered.
    const auto recordedRows = [this]() -> juce::int64
    {
        // The table sqlite_stat1 does not exist until ANALYZE has first run, and querying it
        // before then would be an error. Both a missing table and a table without an entry for
        // Sample give -1.
        if (db.scalar ("SELECT count(*) FROM sqlite_master WHERE name='sqlite_stat1'") == 0)
            return -1;
        // For an index, the stat text starts with the number of rows, followed by further numbers:
        // "13 5 1" yields 13. Entries without an index are left out.
        const auto stats = db.column ("SELECT stat FROM sqlite_stat1 WHERE tbl='Sample' AND idx IS NOT NULL");
        return stats.isEmpty() ? -1 : stats[0].upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
    };
    // The title is also the file name, so the steps below import separate archives whose samples
    // add up in the database.
    const auto bank = [this] (const juce::String& title, int samples)
    {
        ArchiveTree tree;
        tree.add ("Info.plist", infoPlist (title));
        for (int i = 0; i < samples; ++i)
            tree.add ("Loops/" + juce::String (i + 1).paddedLeft ('0', 2) + "bse120_C_1.wav", makeSineWav (100, 0.01));
        return write (tree, title + ".sonivo");
    };

    // The steps build on each other and have to run in this order. With 8 rows recorded the limit
    // is 12, so 13 rows are gathered again; with 13 recorded it is 19.5, so 18 rows keep the old
    // figure and 23 replace it.
    const struct
    {
        const char* title;
        int samples;
        bool fails;
        juce::int64 recorded; // -1: none
    } imports[] = {
        { "Refused", 4, true, -1 },     // rolled back: nothing to gather
        { "Empty", 0, false, -1 },      // no samples yet: nothing to gather
        { "First", 8, false, 8 },       // none before
        { "Grown", 5, false, 13 },      // 13 is over half again of 8
        { "Same", 5, false, 13 },       // 18 is not half again of 13
        { "Grown again", 5, false, 23 } // 23 is
    };
    for (const auto& step : imports)
    {
        SCOPED_TRACE (step.title);
        // The trigger exists for this one step and is dropped right after it, or the following
        // imports would fail as well.
        if (step.fails)
            db.exec ("CREATE TRIGGER refuseSample BEFORE INSERT ON Sample BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        const auto result = import (bank (step.title, step.samples));
        ASSERT_EQ (result.wasSuccessful(), ! step.fails) << result.errorText;
        if (step.fails)
            db.exec ("DROP TRIGGER refuseSample;");
        else
            result.soundbank->releaseRootFolder();
        EXPECT_EQ (recordedRows(), step.recorded);
    }

    // Statistics a removal left for a larger library are gathered again by the next import.
    db.exec ("UPDATE sqlite_stat1 SET stat = '1000' || substr(stat, instr(stat, ' ')) WHERE tbl='Sample';");
    // The statement above sets the recorded count to 1000 and keeps the rest of the text, while
    // the table holds 23 samples. The sample added here makes 24, so the figure has to be renewed
    // because it is far too high, not because the table grew.
    auto result = import (bank ("Shrunk", 1));
    ASSERT_TRUE (result.wasSuccessful()) << result.errorText;
    result.soundbank->releaseRootFolder();
    EXPECT_EQ (recordedRows(), 24);
}

TEST_F (SoundbankImport, AReplacingImportHandsOnWhatTheUserSaidOfTheSamplesItStillHolds)
{
    // The installed version: four samples, rated and tagged, and a member of a saved pool.
    const auto makeVersion = [this] (const juce::String& title, const juce::StringArray& paths)
    {
        // Returns the tree unwritten, so that a caller can write a later version over the same
        // file.
        ArchiveTree tree;
        tree.add ("Info.plist", infoPlist (title));
        for (const auto& path : paths)
            tree.add (path, makeSineWav (100, 0.01));
        return tree;
    };
    const auto archive = files.file ("Keys.sonivo");
    ASSERT_TRUE (makeVersion ("Keys", { "Loops/01bse120_C_1.wav", "Loops/02bse120_C_1.wav", "Loops/03bse120_C_1.wav",
                                        "Hits/04bde000_s.wav" })
                     .writeTo (archive));
    auto first = import (archive);
    ASSERT_TRUE (first.wasSuccessful()) << first.errorText;
    first.soundbank->releaseRootFolder();
    db.exec ("UPDATE Sample SET rating=4 WHERE name='01bse120_C_1.wav';"
             "UPDATE Sample SET rating=2 WHERE name='02bse120_C_1.wav';"
             "INSERT INTO SampleTag SELECT NULL, id, 'warm' FROM Sample WHERE name='01bse120_C_1.wav';"
             "INSERT INTO SampleTag SELECT NULL, id, 'dry' FROM Sample WHERE name='03bse120_C_1.wav';"
             "INSERT INTO SampleTag SELECT NULL, id, 'loud' FROM Sample WHERE name='04bde000_s.wav';"
             "INSERT INTO VivaroPool VALUES (NULL, 'Live', 0, 0);"
             "INSERT INTO VivaroPoolSoundbank SELECT NULL, id, 'Keys' FROM VivaroPool WHERE name='Live';");

    // The new version, downloaded into the same file: one sample as it was, one gone, one moved
    // to another folder, one new.
    ASSERT_TRUE (makeVersion ("Keys", { "Loops/01bse120_C_1.wav", "Other/03bse120_C_1.wav", "Hits/04bde000_s.wav",
                                        "Loops/05bse120_C_1.wav" })
                     .writeTo (archive));
    // import() takes no options, so the replacing imports call the provider directly with an empty
    // progress callback.
    SoundbankImportOptions options;
    options.replaceSameTitleOrArchive = true;
    auto second = SonivoSoundbankProvider::loadFromArchive (archive, [] (double) {}, options);
    ASSERT_TRUE (second.wasSuccessful()) << second.errorText;
    second.soundbank->releaseRootFolder();
    // The replaced soundbank is reported by the id it had, which the first result still knows
    // although its row is gone.
    EXPECT_EQ (second.replacedIds, juce::Array<juce::int64> (first.soundbank->getId()));

    // Ratings and tags are handed on by the path below the title. Sample 03 has the same file name
    // as before but another folder, so it counts as new and loses its tag "dry".
    const struct
    {
        const char* url;
        int rating;
        const char* tags;
    } samples[] = {
        { "sonivo:Keys/Loops/01bse120_C_1.wav", 4, "warm" }, // at the same place
        { "sonivo:Keys/Hits/04bde000_s.wav", 0, "loud" },     // unrated, tagged
        { "sonivo:Keys/Other/03bse120_C_1.wav", 0, "" },      // moved: another place
        { "sonivo:Keys/Loops/05bse120_C_1.wav", 0, "" },      // new
    };
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Sample"), 4) << "the old version's rows are gone";
    for (const auto& s : samples)
    {
        SCOPED_TRACE (s.url);
        EXPECT_EQ (db.scalar ("SELECT rating FROM Sample WHERE url='" + juce::String (s.url) + "'"), s.rating);
        EXPECT_EQ (db.column ("SELECT t.tag FROM SampleTag t JOIN Sample s ON s.id=t.sampleId WHERE s.url='"
                              + juce::String (s.url) + "'")
                       .joinIntoString ("|"),
                   s.tags);
    }
    // Of the three tags set, "warm" and "loud" move to the new rows and "dry" is dropped, which
    // leaves two. Copies left on the old ids would raise the count.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SampleTag"), 2) << "the old samples' tags went with them";
    EXPECT_EQ (db.column ("SELECT id FROM Soundbank"), juce::StringArray (juce::String (second.soundbank->getId())));
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SoundbankFolder WHERE soundbankId=" + juce::String (first.soundbank->getId())), 0);
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SampleAncestor WHERE sampleId NOT IN (SELECT id FROM Sample)"), 0);
    // The saved pool names its soundbank by title, and that entry has to survive the replacement.
    EXPECT_EQ (db.column ("SELECT soundBankTitle FROM VivaroPoolSoundbank"), juce::StringArray ("Keys"));
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM UnfinishedSoundbank"), 0);

    // The same archive under a new title replaces it too, handing on by place below the title.
    ASSERT_TRUE (makeVersion ("Keys Deluxe", { "Loops/01bse120_C_1.wav" }).writeTo (archive));
    // The title differs now, so the archive's path is what identifies the old version.
    // "Loops/01bse120_C_1.wav" is the same below both titles, so the rating 4 is handed on a
    // second time.
    auto renamed = SonivoSoundbankProvider::loadFromArchive (archive, [] (double) {}, options);
    ASSERT_TRUE (renamed.wasSuccessful()) << renamed.errorText;
    renamed.soundbank->releaseRootFolder();
    EXPECT_EQ (db.column ("SELECT title FROM Soundbank"), juce::StringArray ("Keys Deluxe"));
    EXPECT_EQ (db.scalar ("SELECT rating FROM Sample WHERE url='sonivo:Keys Deluxe/Loops/01bse120_C_1.wav'"), 4);

    // Without the option, another archive of that title stands beside it.
    const auto other = write (makeVersion ("Keys Deluxe", { "Loops/01bse120_C_1.wav" }), "copy.sonivo");
    // Same title, but another file and no replace option, so the count afterwards is 2.
    auto beside = import (other);
    ASSERT_TRUE (beside.wasSuccessful()) << beside.errorText;
    beside.soundbank->releaseRootFolder();
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Soundbank"), 2);
}

TEST_F (SoundbankImport, WhatAnImportOrRemovalCutShortLeftIsRemovedByTheNextImport)
{
    // Rows as a killed process leaves them: an import that had written one sample of two, and a
    // replaced soundbank whose removal had begun; each marked unfinished.
    db.exec ("INSERT INTO Soundbank VALUES (70, '/gone/Half.sonivo', '9001', 'Half', 'Pop', 0);"
             "INSERT INTO SoundbankFolder VALUES (700, 'Half', 'sonivo:Half', 70, 0, 0);"
             "INSERT INTO Sample VALUES (7000, 'a.wav', 'sonivo:Half/a.wav', 70, 700, 'bse', 120, '120 - 130', 'C', 2, 2, 3);"
             "INSERT INTO SampleAncestor VALUES (NULL, 7000, 700);"
             "INSERT INTO SampleTag VALUES (NULL, 7000, 'kept?');"
             "INSERT INTO UnfinishedSoundbank VALUES (NULL, 70, 1);"
             "INSERT INTO Soundbank VALUES (80, '/gone/Old.sonivo', '9001', 'Old', 'Pop', 0);"
             "INSERT INTO SoundbankFolder VALUES (800, 'Old', 'sonivo:Old', 80, 0, 0);"
             "INSERT INTO UnfinishedSoundbank VALUES (NULL, 80, 2);");

    // The new archive shares neither title nor path with the two leftovers and is imported without
    // the replace option, so the marks in UnfinishedSoundbank are the reason for their removal.
    ArchiveTree tree;
    tree.add ("Info.plist", infoPlist ("Whole"));
    tree.add ("Loops/01bse120_C_1.wav", makeSineWav (100, 0.01));
    auto result = import (write (tree));
    ASSERT_TRUE (result.wasSuccessful()) << result.errorText;
    result.soundbank->releaseRootFolder();

    EXPECT_EQ (db.column ("SELECT title FROM Soundbank"), juce::StringArray ("Whole"));
    for (const auto* table : { "SoundbankFolder", "Sample" })
        EXPECT_EQ (db.scalar ("SELECT count(*) FROM " + juce::String (table) + " WHERE soundbankId IN (70, 80)"), 0) << table;
    // Ancestors and tags are found by sample id, so they are checked by the id 7000 of the
    // leftover sample.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SampleAncestor WHERE sampleId=7000"), 0);
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SampleTag WHERE sampleId=7000"), 0);
    // Covers the marks of both leftovers as well as any the finished import may have set for
    // itself.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM UnfinishedSoundbank"), 0);
}
