#include "downloader/core/InstallStaging.h"
#include "downloader/core/PackageExtractor.h"
#include "downloader/core/SoundbankFileHelpers.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/downloader/core/PackageWriter.h"

#include <gtest/gtest.h>

namespace kestrova::test
{
namespace
{
juce::MemoryBlock utf8Bytes (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& bytes, size_t count)
{
    return juce::MemoryBlock (bytes.getData(), juce::jmin (count, bytes.getSize()));
}

/** The offset of the tar header block that names the entry, or -1. */
juce::int64 findTarHeader (const juce::MemoryBlock& tar, const juce::String& name)
{
    for (size_t at = 0; at + 512 <= tar.getSize(); at += 512)
        if (juce::String (static_cast<const char*> (tar.getData()) + at, (size_t) name.length()) == name)
            return (juce::int64) at;
    return -1;
}

/** The offset of the first zip central directory record, or -1. */
juce::int64 findZipDirectory (const juce::MemoryBlock& zip)
{
    const auto* bytes = static_cast<const juce::uint8*> (zip.getData());
    for (size_t at = 0; at + 4 <= zip.getSize(); ++at)
        if (bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 1 && bytes[at + 3] == 2)
            return (juce::int64) at;
    return -1;
}

juce::MemoryBlock gzip (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zipper (out, 6, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        zipper.write (bytes.getData(), bytes.getSize());
    }
    return out.getMemoryBlock();
}

/** Unpacking over a soundbank folder that already holds an installed soundbank. */
class PackageInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::createTempFile ("install");
        ASSERT_TRUE (root.createDirectory());
        soundbankFolder = root.getChildFile ("soundbanks");
        ASSERT_TRUE (soundbankFolder.createDirectory());
        package = root.getChildFile ("package.bin");

        installed = soundbankFolder.getChildFile ("Bank/Drums.sonivo");
        ASSERT_TRUE (installed.getParentDirectory().createDirectory());
        writeSoundbank (installed, "Drums");
        installedBytes = readBytes (installed);
        newBank = makeNoiseSoundbank ("Drums", 200000, 5);
        keysBank = makeNoiseSoundbank ("Keys", 100000, 6);
    }

    void TearDown() override { root.deleteRecursively(); }

    /** Every file and folder below the soundbank folder, hidden ones included, sorted. */
    juce::StringArray listFiles() const
    {
        juce::StringArray paths;
        for (const auto& entry :
             juce::RangedDirectoryIterator (soundbankFolder, true, "*", juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (soundbankFolder));
        paths.sort (false);
        return paths;
    }

    /** The installed soundbank is the one from before, byte for byte, and still reads. */
    void expectInstalledSoundbankUntouched() const
    {
        EXPECT_EQ (sha256 (readBytes (installed)), sha256 (installedBytes));
        EXPECT_EQ (readSoundbankTitle (installed), "Drums");
        EXPECT_EQ (listFiles(), juce::StringArray ({ "Bank", "Bank/Drums.sonivo" }));
    }

    juce::MemoryBlock writeAndRead (PackageFormat format, const std::vector<PackageEntry>& entries)
    {
        EXPECT_TRUE (writePackage (package, format, entries));
        return readBytes (package);
    }

    juce::File root, soundbankFolder, package, installed;
    juce::MemoryBlock installedBytes, newBank, keysBank;
};

TEST_F (PackageInstallTest, APackageThatFailsAnywhereLeavesTheInstalledSoundbankAsItWas)
{
    const auto garbage = utf8Bytes ("these bytes are no soundbank archive at all");
    const std::vector<PackageEntry> twoBanks = { { "Bank/Drums.sonivo", newBank }, { "Keys.sonivo", keysBank } };

    const auto tar = writeAndRead (PackageFormat::tar, twoBanks);
    const auto secondHeader = findTarHeader (tar, "Keys.sonivo");
    ASSERT_GT (secondHeader, 0);
    const auto zip = writeAndRead (PackageFormat::zip, twoBanks);
    const auto zipDirectory = findZipDirectory (zip);
    ASSERT_GT (zipDirectory, 0);
    const auto tarGz = writeAndRead (PackageFormat::tarGz, twoBanks);
    auto withJunkForDirectory = firstBytes (zip, (size_t) zipDirectory);
    withJunkForDirectory.append ("these bytes are no central directory", 36);

    const struct
    {
        const char* name;
        juce::MemoryBlock content;
        const char* error; // how the log text starts
    } cases[] = {
        { "tar cut inside the new soundbank", firstBytes (tar, 100000), "Error reading archive: " },
        { "tar.gz cut inside the new soundbank", firstBytes (tarGz, (size_t) tarGz.getSize() / 2), "Error reading archive: " },
        // The reader itself ends quietly where the input stops between two entries.
        { "tar cut between two entries", firstBytes (tar, (size_t) secondHeader),
          "Error reading archive: the archive ends without its end-of-archive blocks" },
        { "tar.gz of a tar cut between two entries", gzip (firstBytes (tar, (size_t) secondHeader)),
          "Error reading archive: the archive ends without its end-of-archive blocks" },
        { "zip cut inside its central directory", firstBytes (zip, (size_t) zipDirectory + 30),
          "Error reading archive: the archive ends without its central directory" },
        { "zip without its central directory", firstBytes (zip, (size_t) zipDirectory), "Error reading archive: " },
        // libarchive gives no reason of its own for this one.
        { "zip whose central directory is other bytes", withJunkForDirectory, "Error reading archive: the archive is damaged or incomplete" },
        { "a soundbank entry that is no soundbank",
          writeAndRead (PackageFormat::tarGz, { { "Bank/Drums.sonivo", garbage } }),
          "Error reading archive: \"Bank/Drums.sonivo\" is no readable soundbank archive" },
        { "the second soundbank is no soundbank",
          writeAndRead (PackageFormat::zip, { { "Bank/Drums.sonivo", newBank }, { "New/Keys.sonivo", garbage } }),
          "Error reading archive: \"New/Keys.sonivo\" is no readable soundbank archive" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (package.replaceWithData (c.content.getData(), c.content.getSize()));
        const auto outcome = PackageExtractor::extract (package, soundbankFolder);
        EXPECT_TRUE (outcome.error.startsWith (c.error)) << outcome.error;
        EXPECT_FALSE (outcome.error.trimEnd().endsWithChar (':')) << "a reason follows";
        EXPECT_TRUE (outcome.files.empty());
        expectInstalledSoundbankUntouched();
    }

    // The whole packages replace it, and nothing of their unpacking stays beside them.
    for (const auto* whole : { &tar, &zip, &tarGz })
    {
        ASSERT_TRUE (package.replaceWithData (whole->getData(), whole->getSize()));
        const auto outcome = PackageExtractor::extract (package, soundbankFolder);
        EXPECT_EQ (outcome.error, "");
        EXPECT_EQ (outcome.files, (std::vector<juce::File> { installed, soundbankFolder.getChildFile ("Keys.sonivo") }));
        EXPECT_EQ (sha256 (readBytes (installed)), sha256 (newBank));
        EXPECT_EQ (listFiles(), juce::StringArray ({ "Bank", "Bank/Drums.sonivo", "Keys.sonivo" }));
    }
}

TEST_F (PackageInstallTest, EntryCountAndPathDepthAreBoundedAndARefusedPackageLeavesNoFolder)
{
    const auto nested = [] (int folders)
    {
        juce::String path;
        for (int i = 0; i < folders; ++i)
            path << "d" << i << "/";
        return path + "Deep.sonivo";
    };
    const auto manyEntries = [this] (int count)
    {
        std::vector<PackageEntry> entries = { { "New/Keys.sonivo", keysBank } };
        for (int i = 1; i < count; ++i)
            entries.push_back ({ "Docs/Readme" + juce::String (i) + ".txt", utf8Bytes ("x") });
        return entries;
    };

    const struct
    {
        const char* name;
        std::vector<PackageEntry> entries;
        juce::String error; // empty: the package is taken
    } cases[] = {
        { "as many entries as allowed", manyEntries (PackageExtractor::maxEntries), "" },
        { "one entry more", manyEntries (PackageExtractor::maxEntries + 1),
          "Error reading archive: more than 10000 entries" },
        { "as deep as allowed", { { nested (PackageExtractor::maxPathDepth - 1), keysBank } }, "" },
        { "one level deeper", { { "New/Keys.sonivo", keysBank }, { nested (PackageExtractor::maxPathDepth), keysBank } },
          "Error reading archive: an entry's path is deeper than 32 levels" },
        { "two thousand levels deeper", { { nested (2025), keysBank } },
          "Error reading archive: an entry's path is deeper than 32 levels" },
        // Folders made for the package's earlier entries go with it.
        { "folders made before the failure",
          { { "New/One/Keys.sonivo", keysBank }, { "New/Two/Bad.sonivo", utf8Bytes ("bad") } },
          "Error reading archive: \"New/Two/Bad.sonivo\" is no readable soundbank archive" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (writePackage (package, PackageFormat::tar, c.entries));
        const auto outcome = PackageExtractor::extract (package, soundbankFolder);
        EXPECT_EQ (outcome.error, c.error);
        if (c.error.isNotEmpty())
        {
            expectInstalledSoundbankUntouched();
            continue;
        }
        EXPECT_EQ (outcome.files.size(), 1u);
        for (const auto& file : outcome.files)
        {
            EXPECT_TRUE (isReadableSoundbankArchive (file));
            EXPECT_TRUE (file.deleteFile());
        }
        // Only the installed soundbank and the folders of the one just taken are left.
        for (auto folder = outcome.files.front().getParentDirectory(); folder != soundbankFolder;
             folder = folder.getParentDirectory())
            EXPECT_TRUE (folder.deleteFile());
        expectInstalledSoundbankUntouched();
    }
}
TEST_F (PackageInstallTest, ANameTheFileSystemCannotHoldFailsThePackageBeforeAnythingIsReplaced)
{
    // 255 bytes is the longest name the common file systems hold: "é" takes two of them.
    const auto nameOf = [] (const juce::String& character, int count)
    { return juce::String::repeatedString (character, count) + ".sonivo"; };
    const struct
    {
        const char* name;
        juce::String fileName;
        bool taken;
    } cases[] = {
        {"255 bytes", nameOf ("k", 248), true},
        {"256 bytes", nameOf ("k", 249), false},
        {"300 characters", nameOf ("k", 293), false},
        {"131 characters of 261 bytes", nameOf (juce::String::fromUTF8 ("\xc3\xa9"), 127), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (
            writePackage (package, PackageFormat::tar,
                          {{"Bank/Drums.sonivo", newBank}, {"Bank/" + c.fileName, keysBank}}));
        const auto outcome = PackageExtractor::extract (package, soundbankFolder);
        if (c.taken)
        {
            EXPECT_EQ (outcome.error, "");
            EXPECT_EQ (sha256 (readBytes (installed)), sha256 (newBank));
            EXPECT_TRUE (soundbankFolder.getChildFile ("Bank/" + c.fileName).deleteFile ());
            ASSERT_TRUE (
                installed.replaceWithData (installedBytes.getData (), installedBytes.getSize ()));
            continue;
        }
        EXPECT_TRUE (outcome.error.endsWith ("the name is longer than the file system allows"))
            << outcome.error;
        EXPECT_EQ (outcome.userText, PackageExtractor::nameTooLongText);
        expectInstalledSoundbankUntouched ();
    }
}

TEST_F (PackageInstallTest, ACommitThatFailsPartWayPutsBackEveryFileItReplaced)
{
    const auto keys = soundbankFolder.getChildFile ("Keys.sonivo");
    ASSERT_TRUE (keys.replaceWithData (keysBank.getData (), keysBank.getSize ()));
    const auto added = soundbankFolder.getChildFile ("Bank/Added.sonivo");
    const auto third = soundbankFolder.getChildFile ("Third.sonivo");
    const auto longName =
        soundbankFolder.getChildFile (juce::String::repeatedString ("x", 260) + ".sonivo");

    const struct
    {
        const char* name;
        std::function<void (InstallStaging&)> addLast;
        const char* error; // how the commit's text starts
    } cases[] = {
        {"the last file's name is too long",
         [&] (InstallStaging& staging) { staging.addFile (longName).replaceWithText ("new"); },
         "Error renaming to "},
        {"the last file's temporary copy is gone",
         [&] (InstallStaging& staging) { staging.addFile (third); }, "Error renaming "},
        {"a folder stands where the last file goes",
         [&] (InstallStaging& staging)
         {
             staging.addFile (third).replaceWithText ("new");
             third.getChildFile ("inside").create ();
         },
         "Error renaming "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InstallStaging staging;
        for (const auto& target : {installed, added, keys})
            ASSERT_TRUE (staging.addFile (target).replaceWithText ("new " + target.getFileName ()));
        c.addLast (staging);

        const auto error = staging.commit ();
        EXPECT_TRUE (error.startsWith (c.error)) << error;
        EXPECT_EQ (sha256 (readBytes (installed)), sha256 (installedBytes));
        EXPECT_EQ (sha256 (readBytes (keys)), sha256 (keysBank));
        EXPECT_FALSE (added.exists ());
        third.deleteRecursively ();
        // Nothing of the commit stays: no temporary file, no kept second name.
        EXPECT_EQ (listFiles (), juce::StringArray ({"Bank", "Bank/Drums.sonivo", "Keys.sonivo"}));
    }

    // The same files commit whole when nothing is in the way; the replaced ones leave nothing.
    InstallStaging staging;
    for (const auto& target : {installed, added, keys})
        ASSERT_TRUE (staging.addFile (target).replaceWithText ("new " + target.getFileName ()));
    EXPECT_EQ (staging.commit (), "");
    for (const auto& target : {installed, added, keys})
        EXPECT_EQ (target.loadFileAsString (), "new " + target.getFileName ());
    EXPECT_EQ (listFiles (), juce::StringArray ({"Bank", "Bank/Added.sonivo", "Bank/Drums.sonivo",
                                                 "Keys.sonivo"}));
}
} // namespace
} // namespace kestrova::test
