// Files that reach the downloader from outside and that crashed it: soundbanks whose
// "Info.plist" nests far past any stack or refers to itself, and a settings file of that kind.

#include "downloader/core/App.h"
#include "downloader/core/PackageExtractor.h"
#include "downloader/core/SoundbankFileHelpers.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/downloader/core/PackageWriter.h"
#include "tests/library/TestSoundbanks.h"

#include <vector>

namespace kestrova::test::hostile_files
{
namespace
{
// A soundbank that has to be refused because of its Info.plist alone. The file name is used both
// on disk and in the expected message, so the two cannot drift apart.
struct HostileBank
{
    const char* fileName;
    juce::String infoPlist;
    const char* reason; ///< what the refusal says after the member's name
};

// Deep leaves 200000 elements open, and its title stands before them, so a reader that stopped at
// the title would wrongly accept it. Arrays closes each of its elements, so depth is the only
// ground for refusing it. Entity is shallow but defines an entity through itself, which would
// expand without end.
std::vector<HostileBank> hostileBanks()
{
    const char* tooDeep = " nests its elements more than 64 levels deep";
    return {
        { "Deep.sonivo",
          "<plist><dict><key>title</key><string>Deep</string>" + juce::String::repeatedString ("<a>", 200000)
              + "</dict></plist>",
          tooDeep },
        { "Arrays.sonivo",
          "<plist><dict><key>title</key>" + juce::String::repeatedString ("<array>", 300000)
              + juce::String::repeatedString ("</array>", 300000) + "</dict></plist>",
          tooDeep },
        { "Entity.sonivo",
          "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"x&a;\">]>"
          "<plist><dict><key>title</key><string>&a;</string></dict></plist>",
          " holds XML that cannot be read safely (an entity, a declaration or a malformed tag)" },
    };
}

// Everything but the Info.plist is in order, including a short sample, so a refusal can only come
// from the metadata.
juce::MemoryBlock hostileArchive (const HostileBank& bank)
{
    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist", bank.infoPlist);
    tree.add ("Loops/01bse120_C_1.wav", sonivo::test::makeSineWav (65.41, 0.01));
    return tree.toWriter().toMemory();
}

// Gives the whole message, for example: Failed to parse metadata xml: Info.plist in "Deep.sonivo"
// nests its elements more than 64 levels deep.
juce::String refusalOf (const HostileBank& bank)
{
    return "Failed to parse metadata xml: Info.plist in " + juce::String (bank.fileName).quoted() + bank.reason;
}
} // namespace

using HostileFiles = FreshHome;

TEST_F (HostileFiles, HostileSoundbanksAreSkippedAtStartAndRefusedByEveryReaderWithTheirName)
{
    // In the soundbank folder before the first start, beside a good one.
    const auto folder = appDataFolder().getChildFile ("soundbanks");
    // The files must be in place before the App is built below, because the scan under test
    // happens at its start.
    ASSERT_TRUE (folder.createDirectory());
    writeSoundbank (folder.getChildFile ("Good.sonivo"), "Good");
    for (const auto& bank : hostileBanks())
    {
        const auto bytes = hostileArchive (bank);
        ASSERT_TRUE (folder.getChildFile (bank.fileName).replaceWithData (bytes.getData(), bytes.getSize()));
    }
    {
        App app (makeTestSetup());
        ASSERT_NE (app.database, nullptr);
        const auto downloaded = app.downloadController->getDownloadedSoundbanks();
        // One entry shows both halves of the rule: the three hostile files are left out, and they
        // do not keep the good one from being listed.
        ASSERT_EQ (downloaded.size(), 1u);
        EXPECT_EQ (downloaded.begin()->first, "Good");

        for (const auto& bank : hostileBanks())
        {
            SCOPED_TRACE (bank.fileName);
            const auto file = folder.getChildFile (bank.fileName);
            // The same file goes through each reader in turn. The import and the title reader must
            // give the same message, while the archive check answers only yes or no.
            const auto result = app.database->importSoundbank (file);
            EXPECT_EQ (result.status, ImportResult::archiveUnusable);
            EXPECT_EQ (result.result.getErrorMessage(), refusalOf (bank));

            juce::String problem;
            EXPECT_EQ (readSoundbankTitle (file, problem), "");
            EXPECT_EQ (problem, refusalOf (bank));
            EXPECT_FALSE (isReadableSoundbankArchive (file));
        }
        // Imported after the refusals, to show that they leave the database able to work.
        EXPECT_EQ (app.database->importSoundbank (folder.getChildFile ("Good.sonivo")).status, ImportResult::imported);
    }

    // Read after the App's block has ended, so the messages of its whole life are there, the start
    // included.
    const auto log = logMessages();
    for (const auto& bank : hostileBanks())
        EXPECT_TRUE (log.contains ("[DownloadController] Skipped " + folder.getChildFile (bank.fileName).getFullPathName().quoted()
                                   + ": " + refusalOf (bank)))
            << log.joinIntoString ("\n");
}

TEST_F (HostileFiles, APackageHoldingAHostileSoundbankIsRefusedAndInstallsNothing)
{
    const auto soundbankFolder = home.getChildFile ("soundbanks");
    ASSERT_TRUE (soundbankFolder.createDirectory());
    // Lies beside the soundbank folder, not in it, and is written anew for each bank.
    const auto package = home.getChildFile ("package.bin");
    for (const auto& bank : hostileBanks())
    {
        SCOPED_TRACE (bank.fileName);
        const juce::String path = juce::String ("Bank/") + bank.fileName;
        ASSERT_TRUE (writePackage (package, PackageFormat::tar, { { path, hostileArchive (bank) } }));
        const auto outcome = PackageExtractor::extract (package, soundbankFolder);
        // The extractor names the path inside the package and says only that the archive is
        // unreadable; the reason from the metadata is not part of this error.
        EXPECT_EQ (outcome.error, "Error reading archive: " + path.quoted() + " is no readable soundbank archive");
        EXPECT_TRUE (outcome.files.empty());
        // Checked at the final place, since an error alone would not show that nothing was left
        // behind.
        EXPECT_FALSE (soundbankFolder.getChildFile (path).exists());
    }
}

TEST_F (HostileFiles, AHostileSettingsFileIsKeptAsideAndTheDownloaderStartsWithNewSettings)
{
    const auto settingsFile = appDataFolder().getChildFile ("Kestrova Downloader.settings");
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    // The 200000 VALUE elements are not closed, yet the log line expected below gives the depth as
    // the reason.
    const auto text = "<PROPERTIES>" + juce::String::repeatedString ("<VALUE name=\"x\">", 200000) + "</PROPERTIES>";
    ASSERT_TRUE (settingsFile.replaceWithText (text));
    const auto aside = appDataFolder().getChildFile ("Kestrova Downloader.settings.unreadable");
    {
        App app (makeTestSetup());
        // Gives the new file a value by which it can be recognised once the App is gone.
        app.settings->userSettings->setValue (SettingsKeys::lastLoginName, "user@example.test");
        EXPECT_TRUE (app.settings->userSettings->saveIfNeeded());
        // Compared after the save, so the kept file must still hold the old text unchanged while
        // the new settings are written under the original name.
        EXPECT_EQ (aside.loadFileAsString(), text);
    }
    // Starts as false, so that only a successful reading of the file on disk can make the check
    // below pass.
    bool wellFormed = false;
    EXPECT_EQ (readSettingsFile (settingsFile, wellFormed)[SettingsKeys::lastLoginName.toString()], "user@example.test");
    EXPECT_TRUE (wellFormed);
    const auto log = logMessages();
    EXPECT_TRUE (log.contains ("[App] The settings file " + settingsFile.getFullPathName().quoted()
                               + " nests its elements more than 64 levels deep; it was kept as "
                               + aside.getFileName().quoted() + " and a new settings file is written"))
        << log.joinIntoString ("\n");
}
} // namespace kestrova::test::hostile_files
