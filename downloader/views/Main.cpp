// The downloader program's entry: the framework creates the application object, with the
// downloader's window, and runs it.

#include "downloader/core/App.h"
#include "downloader/views/DevelopmentOptions.h"
#include "downloader/views/MainInterface.h"

namespace
{
App::Setup makeProgramSetup ()
{
    App::Setup setup;
    setup.makeUserInterface = makeMainInterface ();
    setup.makeProductLoader = [] (App& app) { return std::make_unique<ProductController> (app); };
    applyDevelopmentOptions (setup, juce::JUCEApplicationBase::getCommandLineParameterArray ());
    return setup;
}
} // namespace

class KestrovaDownloaderApplication : public App
{
public:
    KestrovaDownloaderApplication () : App (makeProgramSetup ()) {}
};

START_JUCE_APPLICATION (KestrovaDownloaderApplication)
