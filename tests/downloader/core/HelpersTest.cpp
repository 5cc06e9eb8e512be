/*
 * Checks the helpers that name soundbank files, read their titles, look up products and packages,
 * and find an installed soundbank. The first two tests run through tables of inputs, with names
 * alone or with small archives written for each row. The lookups run over a product list with
 * duplicate ids, and the last test fills a real library database and then removes some of the
 * files behind it.
 */
#include "downloader/core/ProductLookups.h"
#include "downloader/core/SoundbankFileHelpers.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/library/TestSoundbanks.h"

namespace kestrova::test
{
using Helpers = FreshHome;

TEST_F (Helpers, SoundbankFileNamesGetTheExtensionBeforeTheirOwn)
{
    // The extension counts wherever ".sonivo" stands as a part of the name, and only in lower
    // case. A missing one goes in before the last dot: "Name.part" splits into "Name" and ".part"
    // and becomes "Name.sonivo.part". "NAME.SONIVO" does not count as having it, so it becomes
    // "NAME.sonivo.SONIVO", while "a.sonivo.b" stays as it is.
    const struct
    {
        const char* name;
        bool has;
        const char* withExtension;
    } cases[] = {
        { "Name.part", false, "Name.sonivo.part" },
        { "Name", false, "Name.sonivo" },
        { "Name.sonivo.part", true, "Name.sonivo.part" },
        { "a.sonivo.b", true, "a.sonivo.b" },
        { "NAME.SONIVO", false, "NAME.sonivo.SONIVO" },
        { "Soundbank.SONIVO", false, "Soundbank.sonivo.SONIVO" },
        { "Bank.sonivo", true, "Bank.sonivo" },
    };
    // The folder is not created here: both functions are tested on names without files behind
    // them.
    const auto folder = home.getChildFile ("temp");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (hasSoundbankFileExtension (folder.getChildFile (c.name)), c.has);
        EXPECT_EQ (withSoundbankFileExtension (folder.getChildFile (c.name)), folder.getChildFile (c.withExtension));
    }
}

TEST_F (Helpers, TheTitleIsTheValueAfterTheTitleKeyOfTheFirstDict)
{
    const auto plist = [] (const juce::String& dictBody)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dictBody
               + "</dict>\n</plist>\n";
    };
    // An empty title is the answer to each kind of failure, so a caller cannot tell broken XML
    // from a missing key by the title alone. In "a non-key first" the title pair is there and well
    // formed, but the element before it is not a key and the title is not found.
    const struct
    {
        const char* name;
        juce::String infoPlist; // empty: no "Info.plist" entry
        const char* title;
    } cases[] = {
        { "title after another pair", plist ("<key>serial</key><string>9001</string><key>title</key><string>Deep Bass</string>"), "Deep Bass" },
        { "a non-key first", plist ("<string>x</string><key>title</key><string>Hidden</string>"), "" },
        { "other letter case", plist ("<key>Title</key><string>Wrong</string>"), "" },
        { "empty value", plist ("<key>title</key><string></string>"), "" },
        { "key without value", plist ("<key>serial</key><string>1</string><key>title</key>"), "" },
        { "no title key", plist ("<key>serial</key><string>1</string>"), "" },
        { "no dict", "<?xml version=\"1.0\"?><plist><array/></plist>", "" },
        { "broken XML", "<plist><dict><key>title</key>", "" },
        { "no Info.plist", {}, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sonivo::test::ArchiveTree tree;
        if (c.infoPlist.isNotEmpty())
            tree.add ("Info.plist", c.infoPlist);
        // Keeps the archive from being empty in the row without an Info.plist, so that row tests
        // the missing entry only.
        tree.add ("Loops/01bse120_C_1.wav", sonivo::test::makeSineWav (65.41, 0.05));
        const auto file = home.getChildFile ("bank.sonivo");
        ASSERT_TRUE (tree.writeTo (file));
        EXPECT_EQ (readSoundbankTitle (file), c.title);
    }

    // The text would give the title "Text" if it were read as a plist, but a title counts only
    // inside an archive. A missing file and a folder also give an empty title instead of an error.
    const auto notAnArchive = home.getChildFile ("notes.sonivo");
    ASSERT_TRUE (notAnArchive.replaceWithText ("<plist><dict><key>title</key><string>Text</string></dict></plist>"));
    EXPECT_EQ (readSoundbankTitle (notAnArchive), "");
    EXPECT_EQ (readSoundbankTitle (home.getChildFile ("missing.sonivo")), "");
    EXPECT_EQ (readSoundbankTitle (home), "");
}

TEST_F (Helpers, ProductLookupsTakeTheFirstMatchOrWarn)
{
    std::vector<UserProduct> products (3);
    products[0].productId = 10;
    products[0].soundBankPackages = { { 100, "a", 1 }, { 101, "b", 1 } };
    products[1].productId = 20;
    products[1].soundBankPackages = { { 200, "c", 1 }, { 101, "shared", 2 } };
    products[2].productId = 10; // a second product with the same id comes later

    CapturingLogger log;
    ASSERT_TRUE (findProductById (products, 10).has_value());
    // Products 0 and 2 share the id 10, but only the first has packages, so a size of 2 shows
    // which one was returned.
    EXPECT_EQ (findProductById (products, 10)->soundBankPackages.size(), 2u);
    EXPECT_EQ (findProductById (products, 20)->productId, 20);
    // Package 101 is in both products 10 and 20; the earlier product wins, and with it the name
    // "b" rather than "shared".
    EXPECT_EQ (findProductForSoundBankPackage (products, 101)->productId, 10);
    EXPECT_EQ (findProductForSoundBankPackage (products, 200)->productId, 20);
    EXPECT_EQ (findSoundBankPackage (products, 101)->name, "b");
    // A successful lookup must log nothing, so the list compared below holds the three failures
    // alone, one warning each in the order of the calls.
    EXPECT_TRUE (log.getLines().isEmpty());

    EXPECT_FALSE (findProductById (products, -5).has_value());
    EXPECT_FALSE (findProductForSoundBankPackage (products, 7).has_value());
    EXPECT_FALSE (findSoundBankPackage ({}, 100).has_value());
    EXPECT_EQ (log.getLines(), juce::StringArray ({ "WARNING: No product with ID -5",
                                                    "WARNING: No product for soundbank package with ID 7",
                                                    "WARNING: No soundbank package with ID 100" }));
}

TEST_F (Helpers, AnInstalledSoundbankNeedsItsTitleAndAnExistingArchive)
{
    // The schema update runs inside the callback, so the test has no other thread to wait for.
    SonivoLibraryDatabase library ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    const auto install = [] (const juce::File& file, const juce::String& title)
    {
        writeSoundbank (file, title);
        std::atomic<double> progress { 0.0 };
        EXPECT_TRUE (SonivoSoundbankProvider::loadFromArchive (file, progress).wasSuccessful());
    };
    const auto gone = home.getChildFile ("a-gone.sonivo");
    const auto folder = home.getChildFile ("b-folder.sonivo");
    const auto present = home.getChildFile ("c-present.sonivo");
    install (gone, "Night Keys");
    install (folder, "Night Keys");
    install (present, " Night Keys ");
    // Deleted only after all three were loaded: the library keeps their records, and the lookup
    // has to pass over one whose file is gone and one whose path is now a folder.
    gone.deleteFile();
    folder.deleteFile();
    folder.createDirectory();
    // The records were added after the library was built, so its list has to be read again.
    library.reloadSoundbankList();

    auto* found = findInstalledSoundbank (library, "Night Keys");
    ASSERT_NE (found, nullptr);
    // The stored title is " Night Keys " with spaces round it, so the comparison ignores outer
    // spaces. Letter case does matter, as the next check shows.
    EXPECT_EQ (found->getFullPathName(), present.getFullPathName());
    EXPECT_EQ (findInstalledSoundbank (library, "night keys"), nullptr);
    EXPECT_EQ (findInstalledSoundbank (library, "Day Keys"), nullptr);
}
} // namespace kestrova::test
