/*
 * Mounts a tmpfs of limited size and reruns the current GoogleTest case under "unshare". Parent
 * and child are linked by one environment variable: the parent sets it for the child, and the
 * constructor refuses to mount without it. The child's printed output and exit code then decide
 * between a skip reason, a failure and success.
 */
#include "tests/downloader/core/SmallDisk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mount.h>

namespace kestrova::test
{
namespace
{
constexpr const char* insideVariable = "SONIVO_TEST_OWN_MOUNT_NAMESPACE";
} // namespace

SmallDisk::SmallDisk (const juce::File& mountPoint, juce::int64 bytes) : folder (mountPoint)
{
    if (!isInside ())
        problem = "not in a mount namespace of the test's own";
    else if (!folder.createDirectory ())
        problem = "cannot make " + folder.getFullPathName ();
    else if (::mount ("tmpfs", folder.getFullPathName ().toRawUTF8 (), "tmpfs",
                      MS_NOSUID | MS_NODEV, ("size=" + juce::String (bytes)).toRawUTF8 ()) != 0)
        problem = "cannot mount a tmpfs: " + juce::String (std::strerror (errno));
}

SmallDisk::~SmallDisk ()
{
    // An empty problem means the mount succeeded; otherwise there is nothing of ours to unmount.
    // MNT_DETACH works even while files there are still open.
    if (problem.isEmpty ())
        ::umount2 (folder.getFullPathName ().toRawUTF8 (), MNT_DETACH);
}

bool SmallDisk::isInside ()
{
    return std::getenv (insideVariable) != nullptr;
}

juce::String SmallDisk::runCurrentTestInOwnNamespace ()
{
    const auto* test = ::testing::UnitTest::GetInstance ()->current_test_info ();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const juce::StringArray command{"unshare",
                                    "--mount",
                                    "--propagation",
                                    "private",
                                    self.getFullPathName (),
                                    juce::String ("--gtest_filter=") + test->test_suite_name () +
                                        "." + test->name (),
                                    "--gtest_color=no"};
    juce::ChildProcess child;
    // The child copies the environment when it starts, so removing the variable afterwards leaves
    // isInside() false in this process only.
    setenv (insideVariable, "1", 1);
    const bool started =
        child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    unsetenv (insideVariable);
    if (!started)
        return "\"unshare\" cannot be started";

    const auto output = child.readAllProcessOutput ();
    child.waitForProcessToFinish (-1);
    // Skips are looked for first, because a skipped test also prints a RUN line and exits with 0.
    if (output.contains ("[  SKIPPED ]"))
        return "the test skipped itself in its namespace:\n" + output;
    if (!output.contains ("[ RUN      ]"))
        return "the test could not run in a namespace of its own:\n" + output;
    if (child.getExitCode () != 0 || !output.contains ("[  PASSED  ] 1 test"))
        ADD_FAILURE () << "in its own mount namespace:\n" << output;
    return {};
}
} // namespace kestrova::test
