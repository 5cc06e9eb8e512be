/*
 * Sets up a complete App against a local web service and records what its download listeners hear,
 * so that tests can drive downloads from end to end. SetUp redirects HOME, hands the packages to
 * the service and calls startApp, which builds the App, gives it keys, a folder and a product, and
 * attaches the recorder. Tests then wait with helpers that pump the message loop until a condition
 * holds. runPackageRoutine goes round the controller's queue and calls the download routine
 * directly on a thread of its own.
 */
#pragma once

#include "downloader/core/App.h"
#include "downloader/core/PackageDownload.h"
#include "tests/downloader/WebClientFixture.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/downloader/core/PackageWriter.h"
#include "tests/support/MessagePump.h"

#include <boost/asio/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <thread>

namespace kestrova::test
{
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

/** What the download listeners heard, as "started 61", "progress 61", "finished 61 <kind>". */
class DownloadRecorder : public DownloadController::Listener
{
public:
    void downloadStarted (long long id) override { events.add ("started " + juce::String (id)); }
    void downloadProgress (long long id, float progress, float speed, bool extracting) override
    {
        events.add ("progress " + juce::String (id));
        // Only the latest value per id stays here, while progressReports keeps each report in
        // order.
        lastProgress[id] = progress;
        progressReports.push_back ({ id, progress, speed, extracting });
    }
    void downloadFinished (long long id, std::vector<juce::File> files, DownloadResult result) override
    {
        events.add ("finished " + juce::String (id) + " " + juce::String (result.kind));
        finished.push_back ({ id, std::move (files), result });
    }

    struct Finish
    {
        long long id;
        std::vector<juce::File> files;
        DownloadResult result;
    };
    struct Progress
    {
        long long id;
        float progress, speed;
        bool extracting;
    };

    // Counts over the recorder's whole life: startApp does not clear it, so after a restart the
    // finishes heard from the earlier App still count.
    int countFinished (long long id) const
    {
        return (int) std::count_if (finished.begin(), finished.end(), [id] (auto& f) { return f.id == id; });
    }
    /** The events without progress, in order. */
    juce::StringArray milestones() const
    {
        juce::StringArray m;
        for (auto& e : events)
            if (! e.startsWith ("progress"))
                m.add (e);
        return m;
    }

    juce::StringArray events;
    std::map<long long, float> lastProgress;
    std::vector<Progress> progressReports;
    std::vector<Finish> finished;
};

/** A whole application over the stand-in, with a fresh HOME and soundbank folder: one product
    (serial 7) with the packages 61 "Drums Vol 1", 62 "Keys", 63 "Bass" and 64 "Pads", each a
    tar.gz of Readme.txt, Docs/ and Bank/Drums<id>.sonivo. The facade's clock is `now`, and its
    watchdog runs only when a test calls Api::checkStalledDownloads. Message thread. */
class DownloadRoad : public WebClientFixture
{
protected:
    void SetUp() override
    {
        WebClientFixture::SetUp();
        // The old HOME is read before it is replaced, because the variable belongs to the whole
        // process and TearDown has to put it back.
        previousHome = juce::String (std::getenv ("HOME"));
        home = folder.getChildFile ("home");
        ASSERT_TRUE (home.createDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        const auto bankFile = folder.getChildFile ("Drums.sonivo");
        writeSoundbank (bankFile, "Drums");
        bank = readBytes (bankFile);
        // Noise makes the package large enough to be cut into pieces.
        noise = makeNoiseSoundbank ("Noise", 600000, 32);

        // The packages share the same bank bytes but not the path, for example Bank/Drums61.sonivo
        // and Bank/Drums62.sonivo, so installing one does not overwrite another.
        for (long long id : { 61, 62, 63, 64 })
            setPackage (id, makePackage ({ { "Readme.txt", textBytes ("read me") },
                                           { "Docs/", {}, PackageEntry::folder },
                                           { "Bank/Drums" + juce::String (id) + ".sonivo", bank } }));
        startApp();
    }

    // The App goes first, while the recorder, the service and the redirected HOME still exist. The
    // recorder is declared after app and would otherwise be destroyed before the controller that
    // holds it as a listener. The short pumping then delivers messages that are still queued.
    void TearDown() override
    {
        app.reset();
        pumpMessagesFor (20);
        setenv ("HOME", previousHome.toRawUTF8(), 1);
        WebClientFixture::TearDown();
    }

    // Can be called again to start over the same home folder. The assignment to app builds the new
    // App before the old one is destroyed, so a test that wants one after the other resets app
    // first. The capturing logger is made last, so its lines hold nothing from the start.
    void startApp()
    {
        logger.reset();
        auto setup = makeTestSetup();
        setup.api.baseUrl = server->getBaseUrl() + "/rest";
        setup.api.clock = [this] { return now.load(); };
        // The CA path is copied into the callback, which may run long after this function has
        // returned. The configuration is a copy too, so the change takes effect only through
        // setHttpConfig.
        setup.configureApi = [ca = caFile] (Api& api)
        {
            auto httpConfig = api.getConfiguration()->getHttpConfig();
            httpConfig.set_ssl_context_callback ([ca] (boost::asio::ssl::context& context)
                                                 { context.load_verify_file (ca); });
            api.getConfiguration()->setHttpConfig (httpConfig);
        };
        app = std::make_unique<App> (std::move (setup));
        const auto account = service->getAccount();
        app->api->setApiKeys ({ juce::String (account.apiKey), juce::String (account.apiToken) });
        soundbankFolder = home.getChildFile ("Soundbanks");
        ASSERT_TRUE (soundbankFolder.createDirectory());
        app->soundbankFolderController->setSoundbankFolder (soundbankFolder);

        UserProduct product;
        product.productId = 1;
        // Must equal the serial that setPackage gives the service, or the product and its packages
        // would not belong together.
        product.serialRegistrationId = 7;
        product.soundBankPackages = { { 61, "Drums Vol 1", 1 }, { 62, "Keys", 1 }, { 63, "Bass", 1 }, { 64, "Pads", 1 } };
        app->publishProducts ({ product });
        controller().addListener (&recorder);
        logger = std::make_unique<CapturingLogger>();
    }

    // The reference lasts only as long as the current App, so fetch it again after startApp.
    DownloadController::Impl& controller() { return *app->downloadController; }

    // The block holds no terminating zero: "read me" gives 7 bytes.
    static juce::MemoryBlock textBytes (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Each call goes through the same temporary file, so only the returned bytes last. The check
    // is an EXPECT because ASSERT cannot be used in a function that returns a value.
    juce::MemoryBlock makePackage (const std::vector<PackageEntry>& entries, PackageFormat format = PackageFormat::tarGz)
    {
        const auto file = folder.getChildFile ("package.tmp");
        EXPECT_TRUE (writePackage (file, format, entries));
        return readBytes (file);
    }

    // Keeps a copy in packages, so that a test can compare what arrived with what was served. The
    // content is assigned with its length, since a tar.gz can hold zero bytes.
    void setPackage (long long id, const juce::MemoryBlock& content, size_t chunkSize = 0,
                     std::chrono::milliseconds chunkDelay = {})
    {
        packages[id] = content;
        standin::StandInService::Package package;
        package.serialRegistrationId = 7;
        package.soundbankId = id;
        package.content = content.toString().toStdString();
        package.content.assign (static_cast<const char*> (content.getData()), content.getSize());
        package.chunkSize = chunkSize;
        package.chunkDelay = chunkDelay;
        service->addPackage (package);
    }

    // The id must be one of the first product's packages, because the result of findPackage is
    // dereferenced unchecked. The same holds for sizeFile.
    juce::File partFile (long long id)
    {
        return getDownloadWorkFiles (*findPackage (id), soundbankFolder).first;
    }
    juce::File sizeFile (long long id)
    {
        return getDownloadWorkFiles (*findPackage (id), soundbankFolder).second;
    }
    std::optional<UserProduct::SoundBankPackage> findPackage (long long id)
    {
        for (auto& p : app->products.front().soundBankPackages)
            if (p.id == id)
                return p;
        return std::nullopt;
    }

    // The count is a total, not the number since this call: to wait for a second download of the
    // same id, pass 2. Returns false when the time runs out.
    bool waitForFinished (long long id, int count = 1, int timeoutMs = 20000)
    {
        return pumpMessagesUntil ([&] { return recorder.countFinished (id) >= count; }, timeoutMs);
    }
    bool waitForIdle()
    {
        return pumpMessagesUntil (
            [&]
            {
                // Taken anew for each check and released in between, so the download thread can
                // get at the queue while this thread pumps messages.
                const juce::ScopedLock guard (controller().queueLock);
                return ! controller().thread.isWorking();
            },
            20000);
    }
    /** A context for the package routine over package 61 and the folder. */
    DownloadContext makeContext (const juce::File& folder)
    {
        // The defaults let the routine run to its end and drop its progress; a test replaces these
        // members before it runs the context.
        DownloadContext context;
        context.product = app->products.front();
        context.package = *findPackage (61);
        context.soundbankFolder = folder;
        context.shouldStop = [] { return false; };
        context.onProgress = [] (float, float, bool) {};
        return context;
    }

    /** Runs the package routine on a thread of its own, as the download thread does, while
        this thread takes its callbacks; the error it ended with, if any. */
    std::optional<DownloadError> runPackageRoutine (DownloadContext& context)
    {
        std::optional<DownloadError> error;
        std::atomic<bool> done { false };
        std::thread downloadThread (
            [&]
            {
                // Only a DownloadError is carried back to the caller. Any other exception would
                // leave the thread function and end the process.
                try
                {
                    downloadAndExtractSoundBank (context, *app->api);
                }
                catch (const DownloadError& e)
                {
                    error = e;
                }
                done = true;
            });
        const bool ended = pumpMessagesUntil ([&] { return done.load(); }, 30000);
        // Joined even after a timeout, because the thread uses locals of this function by
        // reference. The join also makes error readable here without a lock.
        downloadThread.join();
        EXPECT_TRUE (ended);
        return error;
    }

    int countLog (const juce::String& start) const
    {
        int n = 0;
        for (auto& line : logger->getLines())
            n += line.startsWith (start) ? 1 : 0;
        return n;
    }

    // Atomic, because the App may ask for the time on another thread while a test moves it
    // forward.
    std::atomic<juce::int64> now { 1000000 };
    std::unique_ptr<App> app;
    std::unique_ptr<CapturingLogger> logger;
    DownloadRecorder recorder;
    juce::File home, soundbankFolder;
    juce::String previousHome;
    juce::MemoryBlock bank, noise;
    std::map<long long, juce::MemoryBlock> packages;
};
} // namespace kestrova::test
