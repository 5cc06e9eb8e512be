#pragma once

#include <juce_core/juce_core.h>

namespace kestrova::test
{
/** A file system of a chosen size, for tests that must meet a full disk: a tmpfs mounted on a
    folder in a mount namespace of the test's own, so that nothing outside the test sees it.

    A program cannot enter a mount namespace of its own once it runs threads, so such a test
    runs itself again: outside, runCurrentTestInOwnNamespace() starts this test program under
    "unshare --mount" for the current test alone and reports the child's failures; inside that
    child isInside() is true and a SmallDisk mounts its tmpfs (root rights, or the right to
    mount in the namespace, are needed; without them the test is skipped with the reason).

    Lifecycle: mounts in its constructor, unmounts in its destructor. Test thread only.
*/
class SmallDisk
{
public:
    SmallDisk (const juce::File& mountPoint, juce::int64 bytes);
    ~SmallDisk ();

    /** Empty when mounted, else why not. */
    const juce::String& getProblem () const noexcept { return problem; }

    /** This process is the child that runs the test in a namespace of its own. */
    static bool isInside ();

    /** Runs the current test again in a child in a mount namespace of its own and adds the
        child's failures to this test. Returns why the test could not run there (the caller
        skips it), or an empty text. */
    static juce::String runCurrentTestInOwnNamespace ();

private:
    juce::File folder;
    juce::String problem;
};
} // namespace kestrova::test
