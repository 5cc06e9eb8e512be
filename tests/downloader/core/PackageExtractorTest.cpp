#include "downloader/core/PackageExtractor.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/downloader/core/PackageWriter.h"

#include <gtest/gtest.h>

namespace kestrova::test
{
namespace
{
const PackageFormat allFormats[] = { PackageFormat::tar, PackageFormat::zip, PackageFormat::tarGz };

juce::MemoryBlock textBytes (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

class PackageExtractorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::createTempFile ("extract");
        ASSERT_TRUE (root.createDirectory());
        soundbankFolder = root.getChildFile ("soundbanks");
        outside = root.getChildFile ("outside");
        ASSERT_TRUE (soundbankFolder.createDirectory());
        ASSERT_TRUE (outside.createDirectory());
        package = root.getChildFile ("package.bin");

        const auto bankFile = root.getChildFile ("Drums.sonivo");
        writeSoundbank (bankFile, "Drums");
        bank = readBytes (bankFile);
    }

    void TearDown() override { root.deleteRecursively(); }

    /** Every file below the folder, relative paths sorted. */
    static juce::StringArray listFiles (const juce::File& folder)
    {
        juce::StringArray paths;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (folder));
        paths.sort (false);
        return paths;
    }

    juce::File root, soundbankFolder, outside, package;
    juce::MemoryBlock bank;
};

TEST_F (PackageExtractorTest, OnlySoundbankFilesAreWrittenKeepingTheirSubFoldersInEveryFormat)
{
    for (auto format : allFormats)
    {
        SCOPED_TRACE (toString (format));
        soundbankFolder.deleteRecursively();
        ASSERT_TRUE (soundbankFolder.createDirectory());
        // An existing soundbank file of that name is replaced.
        ASSERT_TRUE (soundbankFolder.getChildFile ("Bank/Drums.sonivo").create());
        ASSERT_TRUE (soundbankFolder.getChildFile ("Bank/Drums.sonivo").replaceWithText ("old"));

        ASSERT_TRUE (writePackage (package, format,
                                   { { "Readme.txt", textBytes ("read me") },
                                     { "Docs/", {}, PackageEntry::folder },
                                     { "Bank/Drums.sonivo", bank },
                                     { "Bank/Other.SONIVO", bank } }));
        const auto outcome = PackageExtractor::extract (package, soundbankFolder);
        EXPECT_EQ (outcome.error, "");
        ASSERT_EQ (outcome.files.size(), 1u);
        EXPECT_EQ (outcome.files[0], soundbankFolder.getChildFile ("Bank/Drums.sonivo"));
        EXPECT_EQ (sha256 (readBytes (outcome.files[0])), sha256 (bank));
        EXPECT_EQ (listFiles (soundbankFolder), juce::StringArray ({ "Bank", "Bank/Drums.sonivo" }));
    }
}

TEST_F (PackageExtractorTest, APackageWithoutSoundbankFilesWritesNothingAndGarbageFailsToOpen)
{
    for (auto format : allFormats)
    {
        SCOPED_TRACE (toString (format));
        ASSERT_TRUE (writePackage (package, format, { { "Drums.SONIVO", bank } }));
        const auto outcome = PackageExtractor::extract (package, soundbankFolder);
        EXPECT_EQ (outcome.error, "");
        EXPECT_TRUE (outcome.files.empty());
        EXPECT_TRUE (listFiles (soundbankFolder).isEmpty());
    }

    ASSERT_TRUE (package.replaceWithText ("this is no archive at all"));
    const auto outcome = PackageExtractor::extract (package, soundbankFolder);
    EXPECT_TRUE (outcome.error.startsWith ("Error opening archive: ")) << outcome.error;
    EXPECT_GT (outcome.error.length(), juce::String ("Error opening archive: ").length());
}

TEST_F (PackageExtractorTest, ATruncatedPackageFailsInsteadOfPassingHalfUnpacked)
{
    // Two soundbanks: the cut falls inside the second one's data, so the first one was read.
    juce::Random random (7);
    juce::MemoryBlock noise (400000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    for (auto format : allFormats)
    {
        SCOPED_TRACE (toString (format));
        soundbankFolder.deleteRecursively();
        ASSERT_TRUE (soundbankFolder.createDirectory());
        ASSERT_TRUE (writePackage (package, format, { { "A.sonivo", bank }, { "B.sonivo", noise } }));
        const auto whole = readBytes (package);
        ASSERT_TRUE (package.replaceWithData (whole.getData(), whole.getSize() * 3 / 4));

        const auto outcome = PackageExtractor::extract (package, soundbankFolder);
        EXPECT_TRUE (outcome.error.startsWith ("Error reading archive: ")
                     || outcome.error.startsWith ("Error opening archive: "))
            << outcome.error;
        // Neither the file being written when the package broke off nor the one before it.
        EXPECT_TRUE (outcome.files.empty());
        EXPECT_TRUE (listFiles (soundbankFolder).isEmpty()) << listFiles (soundbankFolder).joinIntoString (", ");
    }
}

TEST_F (PackageExtractorTest, HostilePackagesAreRefusedAndNothingAppearsOutside)
{
    // A folder link that the user (or an earlier run) left in the soundbank folder.
    ASSERT_TRUE (outside.createSymbolicLink (soundbankFolder.getChildFile ("linked"), true));

    struct Case
    {
        const char* name;
        std::vector<PackageEntry> entries;
        bool refused;
        bool emptyInZip = false; // the zip writer stores the link as an empty file entry
    };
    const std::vector<Case> cases = {
        { "parent folder", { { "../evil.sonivo", bank } }, true },
        { "deep parent folder", { { "Bank/../../evil.sonivo", bank } }, true },
        { "absolute path", { { outside.getChildFile ("evil.sonivo").getFullPathName(), bank } }, true },
        { "through a linked folder", { { "linked/evil.sonivo", bank } }, true },
        { "through a linked folder, new sub-folder", { { "linked/new/evil.sonivo", bank } }, true },
        // Links in the package are never made; a later file through such a link stays inside.
        { "symlink entry", { { "evil.sonivo", {}, PackageEntry::symlink, "../outside/evil.sonivo" } }, false },
        { "symlink folder then file",
          { { "Bank", {}, PackageEntry::symlink, "../outside" }, { "Bank/evil.sonivo", bank } },
          false },
        { "hard link",
          { { "Drums.sonivo", bank }, { "evil.sonivo", {}, PackageEntry::hardlink, "Drums.sonivo" } },
          false,
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (auto format : { PackageFormat::tar, PackageFormat::zip })
        {
            SCOPED_TRACE (toString (format));
            if (! writePackage (package, format, c.entries))
                continue; // a format that cannot hold such an entry
            const auto outcome = PackageExtractor::extract (package, soundbankFolder);
            if (c.refused)
                EXPECT_TRUE (outcome.error.startsWith ("Unsafe entry path in archive: ")) << outcome.error;
            else if (c.emptyInZip && format == PackageFormat::zip)
                EXPECT_EQ (outcome.error, "Error reading archive: \"evil.sonivo\" is no readable soundbank archive");
            else
                EXPECT_EQ (outcome.error, "");
            EXPECT_TRUE (listFiles (outside).isEmpty()) << listFiles (outside).joinIntoString (", ");
            EXPECT_FALSE (root.getChildFile ("evil.sonivo").exists());
            for (const auto& file : outcome.files)
                EXPECT_TRUE (file.isAChildOf (soundbankFolder) && ! file.isSymbolicLink());
        }
    }
}

TEST_F (PackageExtractorTest, ADanglingLinkAtTheTargetIsReplacedNotFollowed)
{
    ASSERT_TRUE (outside.getChildFile ("victim.sonivo").createSymbolicLink (soundbankFolder.getChildFile ("Drums.sonivo"), true));
    ASSERT_TRUE (writePackage (package, PackageFormat::tar, { { "Drums.sonivo", bank } }));
    const auto outcome = PackageExtractor::extract (package, soundbankFolder);
    EXPECT_EQ (outcome.error, "");
    EXPECT_FALSE (soundbankFolder.getChildFile ("Drums.sonivo").isSymbolicLink());
    EXPECT_EQ (sha256 (readBytes (soundbankFolder.getChildFile ("Drums.sonivo"))), sha256 (bank));
    EXPECT_TRUE (listFiles (outside).isEmpty());
}

TEST_F (PackageExtractorTest, AnUnpackedSizeFarBeyondThePackagesIsRefused)
{
    // Zeros deflate about a thousandfold: a small bomb.
    juce::MemoryBlock zeros (8 * 1024 * 1024, true);
    ASSERT_TRUE (writePackage (package, PackageFormat::tarGz, { { "Bomb.sonivo", zeros } }));
    ASSERT_LT (package.getSize(), 100 * 1024);

    PackageExtractor::Options options;
    options.minUnpackedAllowance = 1024 * 1024;
    const auto outcome = PackageExtractor::extract (package, soundbankFolder, options);
    EXPECT_TRUE (outcome.error.startsWith ("Error reading archive: unpacked size exceeds 100")) << outcome.error;
    EXPECT_FALSE (soundbankFolder.getChildFile ("Bomb.sonivo").exists());

    // The real soundbank in the same format is far below the limit.
    ASSERT_TRUE (writePackage (package, PackageFormat::tarGz, { { "Drums.sonivo", bank } }));
    options.minUnpackedAllowance = 0;
    EXPECT_EQ (PackageExtractor::extract (package, soundbankFolder, options).error, "");
}

TEST_F (PackageExtractorTest, APackageBeyondTheVolumesFreeSpaceIsRefusedBeforeAnythingIsWritten)
{
    const auto second = makeNoiseSoundbank ("Second", 300000, 11);
    const auto bankSize = (juce::int64) bank.getSize();
    const auto bothSizes = bankSize + (juce::int64) second.getSize();

    const struct
    {
        const char* name;
        juce::int64 freeSpace;
        juce::StringArray expectedFiles; // what the soundbank folder holds afterwards
        bool refused;
    } cases[] = {
        { "one byte too few", bankSize - 1, { "Bank", "Bank/Drums.sonivo" }, true },
        { "no space at all", 0, { "Bank", "Bank/Drums.sonivo" }, true },
        // Nothing of a refused package is installed, the soundbank that fitted neither.
        { "the second does not fit", bothSizes - 1, { "Bank", "Bank/Drums.sonivo" }, true },
        { "exactly enough", bothSizes, { "A.sonivo", "B.sonivo", "Bank", "Bank/Drums.sonivo" }, false },
    };

    for (auto format : allFormats)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (toString (format) + ", " + c.name);
            soundbankFolder.deleteRecursively();
            ASSERT_TRUE (soundbankFolder.createDirectory());
            // An older copy of a soundbank must survive a refused package.
            ASSERT_TRUE (soundbankFolder.getChildFile ("Bank/Drums.sonivo").create());
            ASSERT_TRUE (soundbankFolder.getChildFile ("Bank/Drums.sonivo").replaceWithText ("old"));
            ASSERT_TRUE (writePackage (package, format, { { "A.sonivo", bank }, { "B.sonivo", second } }));

            juce::File askedFor;
            PackageExtractor::Options options;
            options.getBytesFreeOnVolume = [&] (const juce::File& folder)
            {
                askedFor = folder;
                return c.freeSpace;
            };
            const auto outcome = PackageExtractor::extract (package, soundbankFolder, options);
            EXPECT_EQ (askedFor, soundbankFolder);
            if (c.refused)
            {
                EXPECT_TRUE (outcome.error.startsWith ("Error writing to ")
                             && outcome.error.endsWith (": not enough free space"))
                    << outcome.error;
                EXPECT_EQ (outcome.userText, PackageExtractor::describeFullDisk (soundbankFolder));
                EXPECT_TRUE (outcome.diskFull);
            }
            else
            {
                EXPECT_EQ (outcome.error, "");
            }
            EXPECT_EQ (listFiles (soundbankFolder), c.expectedFiles);
            EXPECT_EQ (soundbankFolder.getChildFile ("Bank/Drums.sonivo").loadFileAsString(), "old");
            if (c.expectedFiles.contains ("A.sonivo"))
            {
                EXPECT_EQ (sha256 (readBytes (soundbankFolder.getChildFile ("A.sonivo"))), sha256 (bank));
            }
        }
    }
}
} // namespace
} // namespace kestrova::test
