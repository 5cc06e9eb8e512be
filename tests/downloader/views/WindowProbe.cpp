// A child process for the window tests: starts the downloader with its real window as a user
// without write access to the library database and reports what the first screen shows and
// what its buttons do.
//
//   downloader_window_probe <home>     drops root rights (to "nobody") first; the X server's
//                                      cookie is handed over through a copy in <home>
//
// The report goes to stdout as soon as it is complete; what the program says on stderr goes
// to <home>/probe-stderr.txt, for the test to show when the probe fails.

#include "downloader/core/App.h"
#include "downloader/views/MainInterface.h"
#include "downloader/views/MainWindow.h"
#include "downloader/views/MessageOverlay.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/support/XErrors.h"

#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool dropRootRights ()
{
    if (geteuid () != 0)
        return true;
    const uid_t nobody = 65534;
    return setgroups (0, nullptr) == 0 && setgid (nobody) == 0 && setuid (nobody) == 0 &&
           setuid (0) != 0;
}

/** A copy of the X cookie that the unprivileged user may read. */
bool handOverXAuthority (const juce::File& home)
{
    const char* original = std::getenv ("XAUTHORITY");
    if (original == nullptr)
        return true;
    const auto copy = home.getChildFile ("probe.Xauthority");
    if (!juce::File (original).copyFileTo (copy) ||
        chmod (copy.getFullPathName ().toRawUTF8 (), 0644) != 0)
        return false;
    setenv ("XAUTHORITY", copy.getFullPathName ().toRawUTF8 (), 1);
    return true;
}

void pump (int ms)
{
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (ms);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const juce::File home (argv[1]);
    if (!handOverXAuthority (home) || !dropRootRights ())
        return 3;
    setenv ("HOME", argv[1], 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"})
        unsetenv (name);
    if (std::freopen (home.getChildFile ("probe-stderr.txt").getFullPathName ().toRawUTF8 (), "w",
                      stderr) == nullptr)
        return 4;
    // The X server is shared with other test programs: their windows come and go, and one of
    // them may hold the keyboard focus that JUCE asks about.
    sonivo::test::ignoreXProtocolErrors ();

    int quits = 0;
    juce::String report;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        DesktopServices services;
        services.quit = [&quits] { ++quits; };
        App::Setup setup;
        setup.api.baseUrl = "https://127.0.0.1:9/rest";
        setup.api.watchdogIntervalMs = 3600 * 1000;
        setup.schemaUpdateRunner = [] (SchemaUpdateJob& job) { job.run (nullptr); };
        setup.makeUserInterface = makeMainInterface (services);
        App app (std::move (setup));
        app.initialise ({});
        pump (50);

        auto& main = app.mainWindow->getMainComponent ();
        auto* overlay = main.getOverlay ();
        auto* message =
            overlay != nullptr ? dynamic_cast<MessageOverlay*> (&overlay->getContent ()) : nullptr;
        report << "writable=" << (app.databaseWritable ? 1 : 0)
               << " content=" << (main.getContent () == nullptr ? "none" : "some")
               << "\ntitle=" << (message != nullptr ? message->titleLabel.getText () : "-")
               << "\ntext=" << (message != nullptr ? message->messageLabel.getText () : "-");
        if (message != nullptr)
        {
            message->okButton.triggerClick ();
            pump (50);
            report << "\nquitsAfterOk=" << quits;
            app.userInterface->showDatabaseNotWritableError ();
            auto& again = dynamic_cast<MessageOverlay&> (main.getOverlay ()->getContent ());
            again.closeButton.triggerClick ();
            pump (50);
            report << "\nquitsAfterClose=" << quits;
        }
        // Out before the shutdown, so that a failure there still shows what the screen did.
        std::printf ("%s\n", report.toRawUTF8 ());
        std::fflush (stdout);
        app.shutdown ();
    }
    return 0;
}
