// A child process for the application tests: builds the downloader's application object in
// the HOME given on the command line and does what a test cannot do in its own process.
//
//   downloader_app_probe <home> unprivileged   drops root rights (to "nobody") first, then
//                                              starts and prints what was opened
//   downloader_app_probe <home> exception      starts, then reports an unhandled exception
//   downloader_app_probe <home> unknown        the same without an exception object
//   downloader_app_probe <home> install <service address> <CA file> <package id>
//                                              prints "ready", downloads the package through
//                                              the download and product controllers (product 1,
//                                              serial 7, titles "Drums" and "Keys") until its
//                                              imports (each 50 ms longer) have ended, prints
//                                              "done"; the test kills it at any moment between.
//                                              A failed download or import prints "failed"
//                                              and its text first.

#include "downloader/core/App.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "library/archive/SonivoSoundbankProvider.h"
#include "library/schema/SchemaUpdateJob.h"

#include <boost/asio/ssl.hpp>
#include <cstdio>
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

/** The install road of one package, from the queue to the end of its import. */
int install (App::Setup setup, const juce::StringArray& arguments)
{
    const auto caFile = arguments[4].toStdString();
    setup.api.baseUrl = arguments[3].toStdString();
    setup.configureApi = [caFile] (Api& api)
    {
        auto httpConfig = api.getConfiguration()->getHttpConfig();
        httpConfig.set_ssl_context_callback ([caFile] (boost::asio::ssl::context& context)
                                             { context.load_verify_file (caFile); });
        api.getConfiguration()->setHttpConfig (httpConfig);
    };
    setup.makeProductLoader = [] (App& a) { return std::make_unique<ProductController> (a); };
    // Each import takes a while, as a large soundbank's does: kills land inside imports too.
    setup.archiveLoader = [] (const juce::File& archive, std::atomic<double>& progress,
                                      const SoundbankImportOptions& options)
    {
        juce::Thread::sleep (50);
        return SonivoSoundbankProvider::loadFromArchive (archive, progress, options);
    };
    App app (std::move (setup));
    app.api->setApiKeys ({ "key-1", "token-1" });

    const auto packageId = arguments[5].getLargeIntValue();
    UserProduct product;
    product.productId = 1;
    product.serialRegistrationId = 7;
    product.soundBankTitles = { "Drums", "Keys" };
    product.soundBankPackages = { { packageId, "Banks " + juce::String (packageId), 1 } };
    app.publishProducts ({ product });

    struct ImportEnd : ImportController::Listener
    {
        void soundbankImported (juce::File, ImportResult result) override
        {
            ++count;
            if (result.status != ImportResult::imported)
                std::printf ("failed import: %s\n", result.result.getErrorMessage().toRawUTF8());
            std::fflush (stdout);
        }
        int count = 0;
    } imports;
    app.importController->addListener (&imports);
    struct DownloadEnd : DownloadController::Listener
    {
        void downloadFinished (long long, std::vector<juce::File>, DownloadResult result) override
        {
            failed = failed || result.error.isNotEmpty();
            if (result.error.isNotEmpty())
                std::printf ("failed download: %s\n", result.error.toRawUTF8());
            std::fflush (stdout);
        }
        bool failed = false;
    } downloads;
    app.downloadController->addListener (&downloads);

    std::printf ("ready\n");
    std::fflush (stdout);
    app.downloadController->appendDownloads ({ packageId });
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (imports.count < 2 && ! downloads.failed && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    app.importController->removeListener (&imports);
    app.downloadController->removeListener (&downloads);
    std::printf (imports.count == 2 ? "done\n" : "timed out\n");
    std::fflush (stdout);
    return imports.count == 2 ? 0 : 4;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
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
    if (mode == "install")
        return argc == 6 ? install (std::move (setup), juce::StringArray (argv, argc)) : 2;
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
