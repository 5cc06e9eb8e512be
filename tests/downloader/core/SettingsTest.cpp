/*
 * Checks what the downloader keeps on disk between runs, inside a throwaway home: the compressed
 * settings file, the separate credential file, and the work files of interrupted saves. Some tests
 * change values through AppSettings and then read the file back with readSettingsFile, so they see
 * the disk and not the object's memory. Others plant a file first and construct AppSettings or App
 * over it. The planting has to come first, because the tests are about what a start makes of files
 * it finds.
 */
#include "downloader/core/App.h"
#include "downloader/core/AppDataFolder.h"
#include "downloader/core/AppSettings.h"
#include "downloader/core/ProductImageCache.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/support/MessagePump.h"

#include <sys/stat.h>

namespace kestrova::test
{
namespace
{
// Builds a settings file by hand: four plain bytes "CPRP", then one zlib stream holding the entry
// count and the keys and values in turn. Two entries give the count 2, key, value, key, value. A
// failed ASSERT here returns only from this helper, and the calling test carries on.
void writeSettingsFile (const juce::File& file, const juce::StringPairArray& entries)
{
    juce::MemoryOutputStream data;
    data.write ("CPRP", 4);
    {
        // The compressor writes its last bytes into data when it is destroyed, so its scope has to
        // close before data is saved. Otherwise the stream on disk would be cut short.
        juce::GZIPCompressorOutputStream zlib (data, 9);
        zlib.writeInt (entries.size());
        for (int i = 0; i < entries.size(); ++i)
        {
            zlib.writeString (entries.getAllKeys()[i]);
            zlib.writeString (entries.getAllValues()[i]);
        }
    }
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getDataSize()));
}

juce::File settingsFile (const juce::File& folder)
{
    return folder.getChildFile ("Kestrova Downloader.settings");
}

// Returns only the nine permission bits: a regular file with st_mode 0100600 gives 0600. A file
// that cannot be examined gives -1, which equals no real mode, so a comparison with 0600 or 0700
// fails for a missing file.
int permissionsOf (const juce::File& file)
{
    struct stat info {};
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    return (int) (info.st_mode & 0777);
}
} // namespace

using Settings = FreshHome;

TEST_F (Settings, AreWrittenCompressedThreeSecondsAfterAChangeNotAtOnce)
{
    ASSERT_TRUE (prepareAppDataFolder());
    AppSettings settings (getAppDataFolder());
    EXPECT_EQ (settings.getFile(), settingsFile (appDataFolder()));

    settings.userSettings->setValue (SettingsKeys::lastLoginName, "ann@example.com");
    bool wellFormed = false;
    // No messages have been dispatched since the change, so the new value may exist only in memory
    // at this point.
    EXPECT_FALSE (readSettingsFile (settings.getFile(), wellFormed).containsKey ("lastLoginName"));

    // The framework's save timer runs on the message thread.
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&]
                                                  {
                                                      // The file is polled with a flag of its own, because
                                                      // an early look may come before the first save. The
                                                      // limit of 8000 ms leaves about five seconds beyond
                                                      // the expected three.
                                                      bool ok = false;
                                                      return readSettingsFile (settings.getFile(), ok)
                                                          .containsKey ("lastLoginName");
                                                  },
                                                  8000));
    const auto entries = readSettingsFile (settings.getFile(), wellFormed);
    // A lookup of a missing key yields an empty string, so the flag is checked separately to tell
    // a good file from one that could not be read.
    EXPECT_TRUE (wellFormed);
    EXPECT_EQ (entries["lastLoginName"], "ann@example.com");
}

TEST_F (Settings, AnInterruptedMoveTargetIsOnDiskAtOnce)
{
    ASSERT_TRUE (prepareAppDataFolder());
    AppSettings settings (getAppDataFolder());
    const auto target = home.getChildFile ("New Soundbanks");

    // Nothing pumps messages between this call and the read below, so the delayed save cannot have
    // helped: the store call has to write the file itself.
    storePartiallyMovedSoundbankFolderTarget (settings, target);
    bool wellFormed = false;
    EXPECT_EQ (readSettingsFile (settings.getFile(), wellFormed)["partiallyMovedSoundbankFolderTarget"],
               target.getFullPathName());

    // An empty File clears the target but keeps the key. Because a missing key also reads as "",
    // containsKey is what shows that the entry is still there.
    storePartiallyMovedSoundbankFolderTarget (settings, juce::File());
    const auto entries = readSettingsFile (settings.getFile(), wellFormed);
    EXPECT_TRUE (entries.containsKey ("partiallyMovedSoundbankFolderTarget"));
    EXPECT_EQ (entries["partiallyMovedSoundbankFolderTarget"], "");
}

TEST_F (Settings, BooleansReadOnlyNonZeroIntegersAsTrueAndKeysAreCaseSensitive)
{
    writeSettingsFile (settingsFile (appDataFolder()), [] {
        // The false makes the keys case-sensitive. With the default, setting "LastLoginName" would
        // overwrite "lastLoginName", and three entries would be written instead of four.
        juce::StringPairArray entries (false);
        entries.set ("wasInitialSoundbankFolderChosenByUser", "true");
        entries.set ("wasSoundbankLicenseAgreementAccepted", "1");
        entries.set ("lastLoginName", "lower@example.com");
        entries.set ("LastLoginName", "upper@example.com");
        return entries;
    }());

    AppSettings settings (appDataFolder());
    auto& user = *settings.userSettings;
    // The stored text is read as an integer: "true" has no leading digits and gives 0, hence
    // false, while "1" gives 1.
    EXPECT_FALSE (user.getBoolValue (SettingsKeys::wasInitialSoundbankFolderChosenByUser));
    EXPECT_TRUE (user.getBoolValue (SettingsKeys::wasSoundbankLicenseAgreementAccepted));
    EXPECT_EQ (user.getValue (SettingsKeys::lastLoginName), "lower@example.com");
    EXPECT_EQ (user.getValue ("LastLoginName"), "upper@example.com");
    EXPECT_EQ (user.getValue ("LASTLOGINNAME", "absent"), "absent");
}

TEST_F (Settings, AnUnreadableOrForeignFileGivesDefaults)
{
    // The contents fail at different points: nothing at all, a different four-letter tag, the
    // right tag followed by bytes that do not decompress, and a text document.
    for (const char* content : { "", "PROP", "CPRP not a zlib stream", "<?xml version=\"1.0\"?><PROPERTIES/>" })
    {
        SCOPED_TRACE (content);
        settingsFile (appDataFolder()).getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile (appDataFolder()).replaceWithText (content));
        AppSettings settings (appDataFolder());
        // The fallback passed here comes back only if no such key was loaded.
        EXPECT_EQ (settings.userSettings->getValue (SettingsKeys::soundbankFolder, "default"), "default");
        EXPECT_FALSE (settings.userSettings->getBoolValue (SettingsKeys::wasInitialSoundbankFolderChosenByUser));
    }
}

TEST_F (Settings, LoginKeysLiveInAnOwnerOnlyFileNotInTheSettings)
{
    ASSERT_TRUE (prepareAppDataFolder());
    EXPECT_EQ (permissionsOf (appDataFolder()), 0700);
    {
        AppSettings settings (getAppDataFolder());
        storeApiKeys (settings, { "KEY-123", "TOKEN-456" });
        // Forces the settings to disk now, so that the checks below examine a file written after
        // the keys were stored and need not wait for the timer.
        settings.userSettings->saveIfNeeded();

        EXPECT_EQ (permissionsOf (settings.credentials.getFile()), 0600);
        EXPECT_EQ (readStoredApiKeys (settings).apiKey, "KEY-123");
        EXPECT_EQ (readStoredApiKeys (settings).apiToken, "TOKEN-456");

        bool wellFormed = false;
        const auto entries = readSettingsFile (settings.getFile(), wellFormed);
        // The key names stay in the settings with empty values.
        EXPECT_TRUE (entries.containsKey ("apiKey"));
        EXPECT_EQ (entries["apiKey"], "");
        EXPECT_EQ (entries["apiToken"], "");
        // Searches every value, so the key would also be noticed under some other name.
        EXPECT_FALSE (entries.getAllValues().joinIntoString ("|").contains ("KEY-123"));
    }

    // The next run reads them back; a logout (empty keys) deletes the file.
    AppSettings settings (getAppDataFolder());
    // The first AppSettings was destroyed with its block, so this token can only have come from
    // the disk.
    EXPECT_EQ (readStoredApiKeys (settings).apiToken, "TOKEN-456");
    storeApiKeys (settings, {});
    EXPECT_FALSE (settings.credentials.getFile().exists());
    EXPECT_EQ (readStoredApiKeys (settings).apiKey, "");
    EXPECT_FALSE (appDataFolder().getChildFile ("Kestrova Downloader.credentials.tmp").exists());
}

TEST_F (Settings, OneEmptyLoginKeyIsKeptAndAMissingOrDamagedFileReadsEmpty)
{
    ASSERT_TRUE (prepareAppDataFolder());
    AppSettings settings (getAppDataFolder());

    storeApiKeys (settings, { "KEY-ONLY", "" });
    EXPECT_EQ (readStoredApiKeys (settings).apiKey, "KEY-ONLY");
    EXPECT_EQ (readStoredApiKeys (settings).apiToken, "");

    // The empty half comes first this time. If it were dropped on writing or reading, the token
    // would come back as the key.
    storeApiKeys (settings, { "", "TOKEN-ONLY" });
    EXPECT_EQ (readStoredApiKeys (settings).apiKey, "");
    EXPECT_EQ (readStoredApiKeys (settings).apiToken, "TOKEN-ONLY");

    // A file holding one line counts as damaged as a whole: its text is not handed out as the key
    // with an empty token.
    ASSERT_TRUE (settings.credentials.getFile().replaceWithText ("one line only"));
    EXPECT_EQ (readStoredApiKeys (settings).apiKey, "");
    EXPECT_EQ (readStoredApiKeys (settings).apiToken, "");

    settings.credentials.getFile().deleteFile();
    EXPECT_EQ (readStoredApiKeys (settings).apiKey, "");
}

TEST_F (Settings, KeysLeftInTheSettingsByAnOlderVersionMoveToTheCredentialFile)
{
    writeSettingsFile (settingsFile (appDataFolder()), [] {
        juce::StringPairArray entries (false);
        entries.set ("apiKey", "OLD-KEY");
        entries.set ("apiToken", "OLD-TOKEN");
        return entries;
    }());

    {
        AppSettings settings (appDataFolder());
        // Constructing AppSettings is enough for the keys to be served from their new place, with
        // the settings entry already blank in memory.
        EXPECT_EQ (readStoredApiKeys (settings).apiKey, "OLD-KEY");
        EXPECT_EQ (settings.userSettings->getValue (SettingsKeys::apiToken), "");
    }

    // Saved on destruction: the settings file no longer holds the keys.
    bool wellFormed = false;
    const auto entries = readSettingsFile (settingsFile (appDataFolder()), wellFormed);
    // Without this check the two lookups below would also pass on a file that could not be read.
    EXPECT_TRUE (wellFormed);
    EXPECT_EQ (entries["apiKey"], "");
    EXPECT_EQ (entries["apiToken"], "");
}

TEST_F (Settings, WorkFilesOfSavesKilledInAnEarlierRunAreRemovedAtTheNextStartAndNothingElse)
{
    // What saves killed before their rename leave beside the settings, the stored keys, the
    // install journal, the log (trimmed at start) and a cached picture; and files that only
    // look alike.
    const auto folder = appDataFolder();
    // The names carry "_temp" followed by hexadecimal digits, once or twice, or end in
    // ".credentials.tmp". They lie in the data folder itself and in its logs and images
    // subfolders.
    const juce::File leftovers[] = {
        folder.getChildFile ("Kestrova Downloader_temp5e2a91c4.settings"),
        folder.getChildFile ("Kestrova Downloader.credentials.tmp"),
        folder.getChildFile ("..Kestrova Downloader_temp1f_temp2a.pending-imports"),
        folder.getChildFile ("logs/Kestrova Downloader_temp3b.log"),
        folder.getChildFile ("images/.product12_temp4c"),
    };
    // Each is a near miss: "_tempo" continues with a letter that is no hexadecimal digit, "_temp"
    // has no digits after it, and the other two have no such part at all.
    const juce::File others[] = {
        folder.getChildFile ("Kestrova Downloader_tempo.settings"),
        folder.getChildFile ("Kestrova Downloader.settings.unreadable"),
        folder.getChildFile ("logs/Kestrova Downloader_temp.log"),
        folder.getChildFile ("images/product12"),
    };
    for (const auto& file : leftovers)
        ASSERT_TRUE (file.getParentDirectory().createDirectory()
                     && file.replaceWithText ("KEY-1\nTOKEN-2\n"));
    for (const auto& file : others)
        ASSERT_TRUE (file.getParentDirectory().createDirectory() && file.replaceWithText ("kept"));

    {
        // App and the image cache both run, since the leftovers are spread over folders used by
        // each. The product list is empty, so product12 belongs to no listed product and still has
        // to survive.
        App app (makeTestSetup());
        std::vector<UserProduct> noProducts;
        ProductImageCache (folder.getChildFile ("images"), *app.api)
            .updateProductImages (noProducts, [] { return false; }, [] (float) {});
    }

    for (const auto& file : leftovers)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
    // A deleted file loads as an empty string, so this one comparison catches both removal and
    // overwriting.
    for (const auto& file : others)
        EXPECT_EQ (file.loadFileAsString(), "kept") << file.getFullPathName();
}
} // namespace kestrova::test
