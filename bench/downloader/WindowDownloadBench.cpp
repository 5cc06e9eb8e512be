// Downloads one 256 MiB package from the stand-in through the whole downloader (product
// controller, download queue and thread, web client) while its window shows the signed-in
// layout with 200 product rows, and through the Api facade alone, alternately; prints the
// rates and their ratio (budget: the window's at least 80 % of the facade's). During the
// window's downloads a 10 ms timer on the message thread measures how late it fires (budget:
// never more than 100 ms). The package is noise, not an archive: its unpacking fails right
// after the transfer, outside the measured time.

#include "bench/download/FacadeDownload.h"
#include "downloader/core/App.h"
#include "downloader/core/PackageDownload.h"
#include "downloader/views/MainInterface.h"
#include "downloader/views/MainWindow.h"
#include "downloader/views/SoundBankView.h"
#include "downloader/views/ViewController.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/downloader/standin/StandInService.h"

#include <boost/asio/ssl.hpp>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace
{
using namespace kestrova::standin;
using namespace kestrova::bench;

constexpr int rounds = 3;
constexpr int productCount = 200;
constexpr int timerIntervalMs = 10;

// Without a window manager (Xvfb), JUCE needs these atoms to exist before it opens a window.
void internWindowManagerAtoms()
{
    static Display* keeper = XOpenDisplay (nullptr);
    if (keeper == nullptr)
        return;
    for (const char* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
           "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
           "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
           "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL" })
        XInternAtom (keeper, name, False);
    XSync (keeper, False);
}

/** Fires every 10 ms and keeps the worst lateness while armed. */
class LatenessProbe : public juce::Timer
{
public:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (armed && last > 0 && now - last - timerIntervalMs > roundWorstMs)
        {
            roundWorstMs = now - last - timerIntervalMs;
            worstAtMs = now - armedAt;
        }
        last = now;
    }

    void arm()
    {
        last = 0;
        roundWorstMs = 0;
        armedAt = juce::Time::getMillisecondCounterHiRes();
        armed = true;
    }

    bool armed = false;
    double last = 0, armedAt = 0;
    double roundWorstMs = 0; // this round's worst lateness
    double worstAtMs = 0;    // when it happened, from the start of the round
};

std::vector<UserProduct> makeProducts()
{
    std::vector<UserProduct> products;
    for (int i = 1; i <= productCount; ++i)
    {
        UserProduct product;
        product.productId = i;
        product.productName = "Bench Product " + juce::String (i).paddedLeft ('0', 3);
        product.serialRegistrationId = 7;
        product.dateAdded = productCount - i;
        const long long packageId = i == 1 ? 1 : 1000 + i;
        product.soundBankPackages.push_back ({ packageId, product.productName, i == 1 ? 256 : 100 });
        product.soundBankTitles.push_back (product.productName);
        products.push_back (product);
    }
    return products;
}

/** One download of product 1 through the window's application; the rate from the request to
    the last byte in the partial file. */
double downloadThroughWindow (App& app, LatenessProbe& probe)
{
    const UserProduct::SoundBankPackage package { 1, "Bench Product 001", 256 };
    const auto [partFile, sizeFile] = getDownloadWorkFiles (package, app.soundbankFolder);
    partFile.deleteFile();
    sizeFile.deleteFile();
    app.productController->notifyProductStatusChanged (1);

    probe.arm();
    const auto start = Clock::now();
    app.productController->downloadSoundBanksForProduct (1);
    while (partFile.getSize() < (juce::int64) packageSize)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    const auto end = Clock::now();
    probe.armed = false;

    // Let the thread finish the package (its unpacking fails at once) before the next round.
    for (int i = 0; i < 5000; ++i)
    {
        {
            const juce::ScopedLock guard (app.downloadController->queueLock);
            if (! app.downloadController->thread.isWorking())
                break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return mibPerSecond (packageSize, std::chrono::duration<double> (end - start).count());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ignoreUnused (argc);
    if (std::getenv ("DISPLAY") == nullptr)
    {
        execlp ("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", argv[0], (char*) nullptr);
        std::perror ("xvfb-run");
        return 1;
    }

    // The application keeps its settings, log and library under HOME: a fresh one.
    std::string home = (std::filesystem::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    if (mkdtemp (home.data()) == nullptr)
        return 2;
    setenv ("HOME", home.c_str(), 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
        unsetenv (name);
    internWindowManagerAtoms();

    double bestWindow = 0, bestFacade = 0, worstLateness = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;

        BenchStandIn standIn {juce::File (home)};
        auto& server = standIn.server;
        const auto account = standIn.service.getAccount();
        const auto trustStandIn = [&standIn] (Api& api) { standIn.trust (api); };

        App::Setup setup;
        setup.api.baseUrl = server.getBaseUrl() + "/rest";
        setup.schemaUpdateRunner = [] (SchemaUpdateJob& job) { job.run (nullptr); };
        setup.configureApi = trustStandIn;
        setup.makeUserInterface = makeMainInterface();
        setup.makeProductLoader = [] (App& a) { return std::make_unique<ProductController> (a); };
        App app (std::move (setup));
        app.initialise ({});
        app.api->setApiKeys ({ account.apiKey, account.apiToken });
        const auto folder = juce::File (home).getChildFile ("Soundbanks");
        folder.createDirectory();
        app.soundbankFolderController->setSoundbankFolder (folder);
        app.settings->userSettings->setValue (SettingsKeys::wasSoundbankLicenseAgreementAccepted, true);
        app.publishProducts (makeProducts());
        dynamic_cast<MainInterface&> (*app.userInterface).getViewController()->productsUpdated();
        auto& main = app.mainWindow->getMainComponent();
        while (dynamic_cast<SoundBankView*> (main.getContent()) == nullptr)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        const auto rows = dynamic_cast<SoundBankView*> (main.getContent())->productTable.table.rows.size();

        Api::Setup facadeSetup;
        facadeSetup.baseUrl = server.getBaseUrl() + "/rest";
        facadeSetup.log = std::make_shared<QuietLog>();
        Api facade (facadeSetup);
        trustStandIn (facade);
        facade.setApiKeys ({ account.apiKey, account.apiToken });

        LatenessProbe probe;
        probe.startTimer (timerIntervalMs);
        for (int round = 0; round < rounds; ++round)
        {
            const auto window = downloadThroughWindow (app, probe);
            const auto alone = downloadWithFacade (facade, juce::File (home).getChildFile ("facade.part"));
            std::printf ("round %d: window with %d rows %.1f MiB/s, facade alone %.1f MiB/s, "
                         "timer late by at most %.1f ms (%.0f ms into the download)\n",
                         round + 1, (int) rows, window, alone.totalMiBs, probe.roundWorstMs,
                         probe.worstAtMs);
            worstLateness = std::max (worstLateness, probe.roundWorstMs);
            bestWindow = std::max (bestWindow, window);
            bestFacade = std::max (bestFacade, alone.totalMiBs);
        }
        probe.stopTimer();
        app.shutdown();
    }

    std::printf ("256 MiB package over loopback TLS, best of %d:\n", rounds);
    std::printf ("  rate: window %.1f MiB/s, facade alone %.1f MiB/s, ratio %.0f %% (budget >= 80 %%)\n",
                 bestWindow, bestFacade, 100.0 * bestWindow / bestFacade);
    std::printf ("  10 ms message-thread timer: late by at most %.1f ms (budget <= 100 ms)\n",
                 worstLateness);

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return 0;
}
