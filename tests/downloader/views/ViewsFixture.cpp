/*
 * Gives each test its own App, constructed but not initialised, and destroys it in TearDown.
 */
#include "tests/downloader/views/ViewsFixture.h"

#include "downloader/views/MainInterface.h"
#include "library/schema/SchemaUpdateJob.h"

namespace kestrova::test
{
void WithApp::SetUp ()
{
    App::Setup setup;
    setup.api.baseUrl = "https://127.0.0.1:9/rest";
    // One hour in milliseconds, far longer than a test should take.
    setup.api.watchdogIntervalMs = 3600 * 1000;
    setup.schemaUpdateRunner = [] (SchemaUpdateJob& job) { job.run (nullptr); };
    setup.makeUserInterface = makeMainInterface ();
    app = std::make_unique<App> (std::move (setup));
}

void WithApp::TearDown ()
{
    app.reset ();
}
} // namespace kestrova::test
