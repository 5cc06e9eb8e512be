/*
 * Checks how a soundbank object gets its title, serial prefix, genre, availability and folder
 * tree, either from plist metadata or from stored values. Each test builds soundbanks with one of
 * those two constructors, then compares the getters with expected values and, where the object
 * writes or loads rows, with the database. Rows are planted and read back as SQL text through the
 * fixture's database, so what the object reports and what was stored are checked separately. The
 * later tests cover folder creation inside a transaction and the reference counting between a
 * soundbank and its items.
 */
#include "library/items/SonivoSoundbank.h"
#include "library/items/SoundbankFolder.h"
#include "library/items/SoundbankSample.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/TestSoundbanks.h"

#include <gtest/gtest.h>

using sonivo::test::SchemaDatabase;
using sonivo::test::TempFolder;

namespace
{
// GoogleTest constructs this fixture anew for each TEST_F, so the database member exists before a
// test body starts and is destroyed after it.
class SoundbankObject : public ::testing::Test
{
protected:
    SonivoSoundbank::Ptr fromMetadata (const juce::String& xml, const juce::String& path = {})
    {
        const auto element = juce::parseXML (xml);
        // An ASSERT cannot be used here because it needs a function returning void. Malformed XML
        // is therefore reported with its text, and the constructor still runs with a null element.
        EXPECT_NE (element, nullptr) << xml;
        // The parsed element is destroyed on return, so the soundbank has to take what it needs
        // during construction.
        return new SonivoSoundbank (path, element.get());
    }

    juce::StringArray genreRows (const juce::String& serialPrefix) const
    {
        // Ordering by id returns the genres in the order they were inserted, which the expected
        // lists rely on.
        return db.column ("SELECT name FROM SoundbankGenre WHERE serialPrefix='" + serialPrefix + "' ORDER BY id");
    }

    SchemaDatabase db;
};

juce::String plist (const juce::String& dictBody)
{
    return "<plist version=\"1.0\"><dict>" + dictBody + "</dict></plist>";
}
} // namespace

TEST_F (SoundbankObject, MetadataKeysAreFoundInAnyCaseAndOnlyKeyStringPairsCount)
{
    struct Case
    {
        const char* description;
        juce::String xml;
        const char* title;
        const char* serialPrefix;
    };
    // Children of the dict are expected to be read two at a time, and only a key followed by a
    // string counts. With a leading string the pairs become (string, key) and (string, key), so
    // neither matches and title stays empty. Serials longer than four characters are divided by
    // 10000: 12345 gives 1 and 90010042 gives 9001. Without a serial the prefix is 0.
    const Case cases[] = {
        { "keys in another case", plist ("<key>TITLE</key><string>Bank</string><key>Serial</key><string>1234</string>"), "Bank", "1234" },
        { "a later pair replaces an earlier one", plist ("<key>title</key><string>Old</string><key>Title</key><string>New</string>"), "New", "0" },
        { "key followed by an integer is skipped without shifting the pairing",
          plist ("<key>serial</key><integer>5</integer><key>title</key><string>After</string>"), "After", "0" },
        { "an odd element shifts what follows out of pairing",
          plist ("<string>x</string><key>title</key><string>Lost</string><key>serial</key>"), "", "0" },
        { "the dict tag in another case", "<plist><DICT><key>title</key><string>Upper</string></DICT></plist>", "Upper", "0" },
        { "no dict", "<plist><array><key>title</key><string>None</string></array></plist>", "", "0" },
        { "nested text is taken whole", plist ("<key>title</key><string>A <b>bold</b> name</string>"), "A bold name", "0" },
        { "five characters are divided", plist ("<key>serial</key><string>12345</string>"), "", "1" },
        { "long serial reduced to the product number", plist ("<key>serial</key><string>90010042</string>"), "", "9001" },
        { "serial text after the digits is ignored", plist ("<key>serial</key><string> 90050007-b</string>"), "", "9005" },
        { "four characters are kept as they are", plist ("<key>serial</key><string>x12y</string>"), "", "x12y" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto soundbank = fromMetadata (c.xml);
        EXPECT_EQ (soundbank->getTitle(), c.title);
        EXPECT_EQ (soundbank->getSerialPrefix(), c.serialPrefix);
        // Metadata alone gives no folder tree; the root stays null until one is set.
        EXPECT_EQ (soundbank->getRootFolder(), nullptr);
    }
}

TEST_F (SoundbankObject, GenreComesFromTheCatalogueOrTheMetadataOrIsVarious)
{
    struct Case
    {
        const char* description;
        juce::String dictBody;
        const char* serialPrefix;
        const char* genre;
        juce::StringArray rows; // SoundbankGenre rows of the prefix afterwards
    };
    // All cases share one database, so each uses a prefix of its own to keep the row lists apart.
    // The first relies on a Hip Hop row for 9002 being there already. "Jazz - Funk" stays one text
    // in the object but is stored as two rows, split at the dash.
    const Case cases[] = {
        { "catalogue prefix: its genre, rows unchanged", "<key>serial</key><string>90020001</string><key>genre</key><string>Ignored</string>",
          "9002", "Hip Hop", { "Hip Hop" } },
        { "unknown prefix without genre: Various", "<key>serial</key><string>55550001</string>", "5555", "Various", { "Various" } },
        { "unknown prefix with genre", "<key>Genre</key><string>Jazz - Funk</string><key>serial</key><string>4321</string>",
          "4321", "Jazz - Funk", { "Jazz", "Funk" } },
        { "no serial: prefix 0 never writes a genre", "<key>genre</key><string>Rock</string>", "0", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto soundbank = fromMetadata (plist (c.dictBody));
        EXPECT_EQ (soundbank->getSerialPrefix(), c.serialPrefix);
        EXPECT_EQ (soundbank->getGenre(), c.genre);
        EXPECT_EQ (genreRows (c.serialPrefix), c.rows);
    }
}

TEST_F (SoundbankObject, OnlyAPresentRegularFileIsAvailable)
{
    TempFolder files;
    const auto archive = files.file ("bank.sonivo");
    ASSERT_TRUE (archive.replaceWithText ("VXFA"));
    // A directory with a soundbank's name exists on disk but must still count as unavailable.
    files.file ("folder.sonivo").createDirectory();

    struct Case
    {
        juce::String path;
        bool available;
    };
    const Case cases[] = { { archive.getFullPathName(), true },
                           { files.file ("folder.sonivo").getFullPathName(), false },
                           { files.file ("missing.sonivo").getFullPathName(), false },
                           { {}, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        SonivoSoundbank::Ptr fromRow (new SonivoSoundbank (1, c.path, "1", "T", "G"));
        EXPECT_EQ (fromRow->available, c.available);
        EXPECT_EQ (fromRow->fileExists(), c.available);
        // The metadata constructor must reach the same answer as the one taking stored values.
        EXPECT_EQ (fromMetadata (plist (""), c.path)->available, c.available);
    }

    // The row must exist first, since the new path is read back from it by id.
    db.exec ("INSERT INTO Soundbank VALUES (7, '/old/place.sonivo', '1', 'T', 'G', 0);");
    SonivoSoundbank::Ptr moved (new SonivoSoundbank (7, "/old/place.sonivo", "1", "T", "G"));
    EXPECT_FALSE (moved->available);
    // Changing the path must refresh the availability flag as well as the stored row.
    moved->setFullPathName (archive.getFullPathName());
    EXPECT_TRUE (moved->available);
    EXPECT_EQ (db.column ("SELECT fullPathName FROM Soundbank WHERE id=7"), juce::StringArray (archive.getFullPathName()));
}

TEST_F (SoundbankObject, AStoredSoundbankLoadsItsTopFolderRow)
{
    // Folder 40 has no parent and level 0, which makes it the top folder of soundbank 3. Folder 41
    // belongs to the same soundbank and must not be picked instead.
    db.exec ("INSERT INTO SoundbankFolder VALUES (40, 'Bank', 'sonivo:Bank', 3, NULL, 0);"
             "INSERT INTO SoundbankFolder VALUES (41, 'Drums', 'sonivo:Bank/Drums', 3, 40, 1);");

    SonivoSoundbank::Ptr stored (new SonivoSoundbank (3, "/x.sonivo", "1", "Bank", "G"));
    ASSERT_NE (stored->getRootFolder(), nullptr);
    EXPECT_EQ (stored->getRootFolder()->getId(), 40);
    EXPECT_EQ (stored->getRootFolder()->getName(), "Bank");
    EXPECT_EQ (stored->getRootFolder()->getSoundbank(), stored.get());

    // No folder row carries soundbank id 4, so the root stays null.
    SonivoSoundbank::Ptr without (new SonivoSoundbank (4, "/y.sonivo", "1", "Other", "G"));
    EXPECT_EQ (without->getRootFolder(), nullptr);
}

TEST_F (SoundbankObject, FolderPathsCreateEachFolderOnceWithItsLevel)
{
    // The apostrophes here and in the folder path show that names survive being written to SQL.
    SonivoSoundbank::Ptr soundbank (fromMetadata (plist ("<key>title</key><string>It's mine</string>")));
    // The id is set before any folder is inserted because the rows are expected to carry it as
    // soundbankId.
    soundbank->setId (5);
    SQLiteTransaction transaction;
    auto* root = new SoundbankFolder (soundbank->getTitle(), 0, soundbank.get());
    soundbank->setRootFolder (root);
    // An empty string means success. The root goes in first and gets id 1, which its children
    // store as parentId.
    ASSERT_EQ (root->insertRow (transaction), "");

    auto* first = soundbank->getFolderForPath ("Drums/Kick's", transaction);
    // Matching ignores case, so this returns the existing folder and the first spelling is the one
    // stored.
    auto* again = soundbank->getFolderForPath ("drums/KICK'S", transaction);
    // The empty piece between the slashes becomes a folder with an empty name: A is row 4 at level
    // 1, the unnamed folder row 5 at level 2, and B row 6 at level 3.
    auto* empty = soundbank->getFolderForPath ("A//B", transaction);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, again);
    EXPECT_EQ (first->getParentFolder()->getName(), "Drums");
    EXPECT_EQ (empty->getParentFolder()->getName(), "");
    // The transaction ends before the query below reads the rows.
    ASSERT_EQ (transaction.end(), 0);

    EXPECT_EQ (db.column ("SELECT name || '|' || url || '|' || soundbankId || '|' || ifnull(parentId, 'NULL') || '|' || hierarchyLevel "
                          "FROM SoundbankFolder ORDER BY id"),
               juce::StringArray ({ "It's mine|sonivo:It's mine|5|NULL|0",
                                    "Drums|sonivo:It's mine/Drums|5|1|1",
                                    "Kick's|sonivo:It's mine/Drums/Kick's|5|2|2",
                                    "A|sonivo:It's mine/A|5|1|1",
                                    "|sonivo:It's mine/A/|5|4|2",
                                    "B|sonivo:It's mine/A//B|5|5|3" }));
}

TEST_F (SoundbankObject, ItemsKeepTheirSoundbankAfterTheOwnerLetsItGo)
{
    db.exec ("INSERT INTO SoundbankFolder VALUES (1, 'Bank', 'sonivo:Bank', 9, NULL, 0);"
             "INSERT INTO SoundbankFolder VALUES (2, 'Loops', 'sonivo:Bank/Loops', 9, 1, 1);"
             "INSERT INTO Sample VALUES (1, 'a.wav', 'sonivo:Bank/Loops/a.wav', 9, 2, 'bse', 120, '120 - 130', 'C', 2, 2, 0);");

    // Declared outside the inner block so that these two references outlive the local soundbank
    // pointer.
    SonivoLibraryItem::Ptr sample;
    SonivoLibraryItem::Ptr loops;
    {
        SonivoSoundbank::Ptr soundbank (new SonivoSoundbank (9, "/bank.sonivo", "1", "Bank", "G"));
        // Children are taken while the tree is still attached; after the release the root can no
        // longer be reached through the soundbank.
        loops = soundbank->getRootFolder()->getChildren()[0];
        sample = loops->getChildren()[0];

        // What a list reload does: break the link to the tree and drop the list's reference.
        soundbank->releaseRootFolder();
    }

    ASSERT_NE (sample->getSoundbank(), nullptr);
    EXPECT_EQ (sample->getSoundbank()->getTitle(), "Bank");
    EXPECT_EQ (loops->getSoundbank(), sample->getSoundbank());
    // One reference each from the sample and the Loops folder. A higher count would mean something
    // else still keeps the soundbank alive.
    EXPECT_EQ (sample->getSoundbank()->getReferenceCount(), 2) << "held by the two items only";
    EXPECT_EQ (loops->getUrl(), "sonivo:Bank/Loops") << "computed while its parent was alive";
}
