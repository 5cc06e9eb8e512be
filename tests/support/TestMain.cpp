// Common main of every test program.
//
// Before anything reads a user folder, HOME points at a fresh temporary folder (and the XDG
// overrides are cleared), so that the library database, settings and logs that the code under
// test creates through JUCE's special locations never touch the real user's files. The JUCE
// message manager lives for the whole run; tests pump it themselves (see MessagePump.h).
// A script that carries on where a test program stops (the whole-system test starts the
// built programs in the same HOME) names the folder in SONIVO_TEST_HOME: it is made fresh
// there and kept afterwards.

#include "tests/support/ThreadStartCheck.h"
#include "tests/support/XErrors.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <X11/Xlib.h>

namespace
{
std::string makeTemporaryHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sonivo-test-home-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::exit (2);
    }
    return pattern;
}

// JUCE looks up some window-manager atoms only if they already exist and then uses them
// unchecked, so on a bare X server (Xvfb without a window manager) opening a top-level window
// fails with BadAtom. A window manager would create these atoms; the tests create them
// instead, on a connection kept open for the whole run so the server does not reset them.
void internWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    static Display* keeper = XOpenDisplay (nullptr);
    if (keeper == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS",
                              "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL" })
        XInternAtom (keeper, name, False);
    XSync (keeper, False);
}

// The temporary HOME, removed when the process exits. Settings held in function-local
// statics (such as the player's settings file) are written while those statics are destroyed,
// after main returns; objects made after this handler was registered are destroyed before it
// runs, so removing the folder here leaves nothing behind in the temporary folder.
std::string& temporaryHome()
{
    static std::string home;
    return home;
}

void removeTemporaryHome()
{
    std::error_code ignored;
    std::filesystem::remove_all (temporaryHome(), ignored);
}

// A death test in the "threadsafe" style runs this program again for the statement that must
// die. That child inherits the parent's temporary HOME and ends without exit handlers, so a
// folder of its own would be left behind: it uses the parent's, which the parent removes.
bool isDeathTestChild (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string (argv[i]).rfind ("--gtest_internal_run_death_test", 0) == 0)
            return true;
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    const char* keptHome = std::getenv ("SONIVO_TEST_HOME");
    const bool keepHome = keptHome != nullptr && *keptHome != 0;
    std::string home;
    if (keepHome)
    {
        home = keptHome;
        std::error_code failed;
        std::filesystem::remove_all (home, failed);
        if (! std::filesystem::create_directories (home, failed))
        {
            std::fprintf (stderr, "cannot make SONIVO_TEST_HOME %s\n", keptHome);
            return 2;
        }
    }
    else if (const char* inherited = std::getenv ("HOME");
             isDeathTestChild (argc, argv) && inherited != nullptr && *inherited != 0)
    {
        home = inherited;
    }
    else
    {
        home = makeTemporaryHome();
        temporaryHome() = home;
        std::atexit (removeTemporaryHome);
    }
    setenv ("HOME", home.c_str(), 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR",
                              "XDG_MUSIC_DIR", "XDG_DESKTOP_DIR" })
        unsetenv (name);

    // A peer closing a socket (the HTTPS stand-in, a dropped download) must show up as an
    // error in the test, not end the test program.
    std::signal (SIGPIPE, SIG_IGN);
    internWindowManagerAtoms();
    // As a standalone JUCE application does; JUCE leaves a test program with Xlib's default
    // handler, which ends the process on the first X protocol error.
    sonivo::test::ignoreXProtocolErrors();
    ::testing::InitGoogleTest (&argc, argv);
    if (! sonivo::test::ThreadStartCheck::install())
    {
        std::fprintf (stderr, "SONIVO_TEST_NO_THREADS: this build cannot count the threads "
                              "tests start\n");
        return 2;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        result = RUN_ALL_TESTS();
    }
    if (sonivo::test::ThreadStartCheck::failed())
        result = 1;

    return result;
}
