/*
 * Runs the window probe as a child process on a temporary HOME whose database folder forbids
 * writing, then compares the whole report it prints. The probe's stderr file is read only to
 * explain a failure.
 */
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <filesystem>
#include <sys/stat.h>

namespace kestrova::test
{
namespace
{
/** A HOME outside the test's own that the probe can use after giving up root rights. */
class ProbeHome
{
public:
    ProbeHome ()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path () / "kestrova-window-XXXXXX").string ();
        // mkdtemp fills in the X's in place; if it fails, folder stays unset and the test stops at
        // its isDirectory check.
        if (mkdtemp (pattern.data ()) != nullptr)
        {
            folder = juce::File (pattern);
            // mkdtemp gives access to the owner alone, but the probe may run as another user.
            chmod (pattern.c_str (), 0777);
        }
    }

    ~ProbeHome ()
    {
        // Folders without write permission, such as the 0555 one, would keep their entries from
        // being deleted.
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories))
            chmod (entry.getFile ().getFullPathName ().toRawUTF8 (), 0777);
        folder.deleteRecursively ();
    }

    juce::File folder;
};
} // namespace

TEST (DownloaderFirstScreen, AnUnwritableDatabaseShowsOnlyItsMessageAndBothButtonsQuit)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP () << "needs an X display (the tests run under Xvfb)";

    ProbeHome home;
    ASSERT_TRUE (home.folder.isDirectory ());
    const auto databaseFolder = home.folder.getChildFile ("Documents/SonivoPlayer");
    ASSERT_TRUE (databaseFolder.createDirectory ());
    ASSERT_EQ (chmod (databaseFolder.getFullPathName ().toRawUTF8 (), 0555), 0);

    // A first start: no settings, so without the error the welcome view would show.
    juce::ChildProcess child;
    ASSERT_TRUE (
        child.start (juce::StringArray{KESTROVA_WINDOW_PROBE, home.folder.getFullPathName ()},
                     juce::ChildProcess::wantStdOut));
    // Reads until the child closes its stdout, so a full pipe cannot block it before the wait.
    const auto output = child.readAllProcessOutput ();
    const auto said = [&home]
    {
        return "\nThe probe's stderr:\n" +
               home.folder.getChildFile ("probe-stderr.txt").loadFileAsString ();
    };
    ASSERT_TRUE (child.waitForProcessToFinish (30000)) << output << said ();
    ASSERT_EQ (child.getExitCode (), 0u) << output << said ();

    const auto path = databaseFolder.getChildFile ("SonivoV3Library.db").getFullPathName ();
    // The probe's counter runs on, so OK brings it to 1 and the close button of the second message
    // to 2.
    EXPECT_EQ (output.trim (), "writable=0 content=none\n"
                               "title=Database is not writable\n"
                               "text=Please make sure that you have write access to \"" +
                                   path +
                                   "\".\n"
                                   "quitsAfterOk=1\n"
                                   "quitsAfterClose=2")
        << said ();
}
} // namespace kestrova::test
