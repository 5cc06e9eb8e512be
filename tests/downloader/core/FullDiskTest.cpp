#include "tests/downloader/core/DownloadRoad.h"
#include "tests/downloader/core/SmallDisk.h"

namespace kestrova::test
{
namespace
{
/** The download road over a soundbank folder on a small disk of its own (SmallDisk). The
    road is built only in the child that runs the test in its own mount namespace. */
class FullDisk : public DownloadRoad
{
protected:
    void SetUp () override
    {
        if (SmallDisk::isInside ())
            DownloadRoad::SetUp ();
    }

    void TearDown () override
    {
        if (SmallDisk::isInside ())
            DownloadRoad::TearDown ();
    }
};

TEST_F (FullDisk, IsToldAsAFullDiskNamingTheFolderWhileDownloadingAndUnpackingAndKeepsTheOldInstall)
{
    if (!SmallDisk::isInside ())
    {
        if (const auto reason = SmallDisk::runCurrentTestInOwnNamespace (); reason.isNotEmpty ())
            GTEST_SKIP () << reason;
        return;
    }

    // The package holds a soundbank of noise (which no compression shrinks) at the place of an
    // installed one.
    const auto package = makePackage ({{"Bank/Drums61.sonivo", noise}});
    setPackage (61, package);
    const auto packageSize = (juce::int64)package.getSize ();
    const auto everything = [] (const juce::File&) { return (juce::int64)1 << 40; };

    const struct
    {
        const char* name;
        juce::int64 diskBytes;
        std::function<juce::int64 (const juce::File&)> freeSpace; // empty: the disk's own
        bool duringDownload;
    } cases[] = {
        {"the disk fills up during the download", packageSize / 2, {}, true},
        {"the unpacked soundbank exceeds the free space", packageSize * 3 / 2, {}, false},
        {"the disk fills up while unpacking", packageSize * 3 / 2, everything, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto disk = home.getChildFile (juce::CharPointer_UTF8 ("Kleine Platte \xc3\xbc"));
        const SmallDisk small (disk, c.diskBytes);
        ASSERT_EQ (small.getProblem (), "");
        const auto installed = disk.getChildFile ("Bank/Drums61.sonivo");
        ASSERT_TRUE (installed.getParentDirectory ().createDirectory ());
        ASSERT_TRUE (installed.replaceWithData (bank.getData (), bank.getSize ()));
        const auto workFiles = getDownloadWorkFiles (*findPackage (61), disk);

        auto context = makeContext (disk);
        context.extraction.getBytesFreeOnVolume = c.freeSpace;
        const auto error = runPackageRoutine (context);

        ASSERT_TRUE (error.has_value ());
        if (c.duringDownload)
        {
            EXPECT_EQ (error->result.error,
                       "Not enough free space on the disk for the download into " +
                           disk.getChildFile ("temp").getFullPathName ().quoted () + " (E06)");
            EXPECT_EQ (error->result.kind, DownloadResult::transferFailed);
            // What arrived stays for a resume once there is room.
            EXPECT_GT (workFiles.first.getSize (), 0);
            EXPECT_LT (workFiles.first.getSize (), packageSize);
            EXPECT_EQ (countLog ("[Api] Error downloading soundbank package (id: 61): Cannot write "
                                 "to the partial file "),
                       1);
        }
        else
        {
            EXPECT_EQ (error->result.error,
                       "Not enough free space on the disk to unpack the soundbank into " +
                           disk.getFullPathName ().quoted () + " (E07)");
            EXPECT_EQ (error->result.kind, DownloadResult::internalError);
            EXPECT_TRUE (juce::String (error->what ()).endsWith (": not enough free space"))
                << error->what ();
            EXPECT_FALSE (workFiles.first.exists ());
        }
        // The old install is as it was, and nothing of the failed unpacking is left.
        EXPECT_EQ (readBytes (installed), bank);
        EXPECT_EQ (disk.getChildFile ("Bank").getNumberOfChildFiles (
                       juce::File::findFilesAndDirectories, "*"),
                   1);
    }
}
} // namespace
} // namespace kestrova::test
