// A child process for the application tests: builds the downloader's application object in
// the HOME given on the command line and does what a test cannot do in its own process.
//
//   downloader_app_probe <home> unprivileged   drops root rights (to "nobody") first, then
//                                              starts and prints what was opened
//   downloader_app_probe <home> exception      starts, then reports an unhandled exception
//   downloader_app_probe <home> unknown        the same without an exception object

#include "downloader/core/App.h"
#include "library/schema/SchemaUpdateJob.h"

#include <grp.h>
#include <stdexcept>
#include <unistd.h>

namespace
{
bool dropRootRights()
{
    if (geteuid() != 0)
        return true;
    const uid_t nobody = 65534;
    return setgroups (0, nullptr) == 0 && setgid (nobody) == 0 && setuid (nobody) == 0 && setuid (0) != 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const juce::String mode (argv[2]);

    if (mode == "unprivileged")
    {
        if (! dropRootRights())
            return 3;
        // Nothing here needs a display, and the X server's cookie is not readable any more.
        unsetenv ("DISPLAY");
    }
    setenv ("HOME", argv[1], 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" })
        unsetenv (name);

    juce::ScopedJuceInitialiser_GUI juce;
    App::Setup setup;
    setup.api.baseUrl = "https://127.0.0.1:9/rest";
    setup.api.watchdogIntervalMs = 3600 * 1000;
    setup.schemaUpdateRunner = [] (SchemaUpdateJob& job) { job.run (nullptr); };
    auto app = std::make_unique<App> (std::move (setup));

    if (mode == "exception")
    {
        const std::runtime_error error ("disk on fire");
        app->unhandledException (&error, "AppProbe.cpp", 42);
    }
    else if (mode == "unknown")
    {
        app->unhandledException (nullptr, "Unknown.cpp", 7);
    }

    std::printf ("writable=%d database=%s folder=%s\n", app->databaseWritable ? 1 : 0,
                 app->database != nullptr ? "open" : "none", app->soundbankFolder.getFullPathName().toRawUTF8());
    app.reset();
    return 0;
}
