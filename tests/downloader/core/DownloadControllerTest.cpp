/*
 * Drives the download controller from a queue call to the unpacked soundbank against a local
 * server that can stall, drop or slow down its answers. The controller works on its own thread and
 * posts its reports as messages, so a test has to pump the message loop before the recorder hears
 * anything. Results are then compared with the recorded events, the log, the server's requests and
 * the files on disk. The partial file and its size file link the tests: they carry a broken
 * transfer over to the next attempt, even across a restart of the application. In the milestones
 * the number after "finished" and the id is the result kind, 0 for a success as well as for a
 * stop.
 */
#include "tests/downloader/core/DownloadRoad.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace juce
{
// The framework's own dispatch step, as the application's message loop runs it (the framework's
// Linux plug-in client declares it the same way): waits for the next message and dispatches it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kestrova::test
{
namespace
{
// Separators and line breaks become "_", so "../../etc/x" turns into the single name ".._.._etc_x"
// and cannot climb out of "temp". A name made of dots alone becomes "_", and ".sonivo" is added
// only where it is not there already.
TEST (DownloadWorkFiles, AreNamedAfterThePackageAndNeverLeaveTemp)
{
    const juce::File folder ("/soundbanks");
    const struct
    {
        const char* name;
        const char* part;
        const char* size;
    } cases[] = {
        { "Drums Vol 1", "Drums Vol 1.sonivo.part", "Drums Vol 1.sonivo.size" },
        { "Drums.sonivo", "Drums.sonivo.part", "Drums.sonivo.size" },
        { "../../etc/x", ".._.._etc_x.sonivo.part", ".._.._etc_x.sonivo.size" },
        { "a\\b\nc", "a_b_c.sonivo.part", "a_b_c.sonivo.size" },
        { "..", "_.sonivo.part", "_.sonivo.size" },
        { ".", "_.sonivo.part", "_.sonivo.size" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto [part, size] = getDownloadWorkFiles ({ 1, c.name, 1 }, folder);
        EXPECT_EQ (part, folder.getChildFile ("temp").getChildFile (c.part));
        EXPECT_EQ (size, folder.getChildFile ("temp").getChildFile (c.size));
    }

    // A name too long for a file name keeps its start and ends in a hash of the whole name.
    const auto longNames = { juce::String::repeatedString ("Drums ", 60),
                             juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 200) };
    // The first name is 360 bytes long. The second has only 200 characters but 400 bytes, so a
    // limit counted in characters would let it through.
    for (const auto& name : longNames)
    {
        const auto [part, size] = getDownloadWorkFiles ({ 1, name, 1 }, folder);
        for (const auto& file : { part, size })
        {
            EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u);
            EXPECT_TRUE (file.getFileName().startsWith (name.substring (0, 100)));
            // Each "é" takes two bytes; a cut between them would leave a broken character at the
            // end of the kept part.
            EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (file.getFileName().toRawUTF8(), 1000));
        }
        EXPECT_TRUE (part.getFileName().endsWith (".sonivo.part"));
        // The id differs and the file is the same: work files follow the name alone.
        EXPECT_EQ (getDownloadWorkFiles ({ 2, name, 1 }, folder).first, part) << "the same every time";
        // The two names differ only after the part that is kept, so only the hash can tell them
        // apart.
        EXPECT_NE (getDownloadWorkFiles ({ 1, name + "2", 1 }, folder).first, part);
    }
}

TEST_F (DownloadRoad, AQueueOfTwoIsWorkedOffInOrderUnpackedAndFoundByTheRescan)
{
    controller().appendDownloads ({ 61, 62 });
    ASSERT_TRUE (waitForFinished (62));
    ASSERT_TRUE (waitForIdle());

    // Milestones leave out the progress events, whose number depends on timing; the order of
    // starts and ends does not.
    EXPECT_EQ (recorder.milestones(), juce::StringArray ({ "started 61", "finished 61 0", "started 62", "finished 62 0" }));
    // Progress of a comes between its start and its end.
    const auto firstFinish = recorder.events.indexOf ("finished 61 0");
    EXPECT_EQ (recorder.events[1], "progress 61");
    EXPECT_EQ (recorder.events[firstFinish - 1], "progress 61");
    EXPECT_TRUE (recorder.progressReports[0].extracting == false);

    const auto target = soundbankFolder.getChildFile ("Bank/Drums61.sonivo");
    ASSERT_EQ (recorder.finished[0].files, std::vector<juce::File> { target });
    EXPECT_EQ (sha256 (readBytes (target)), sha256 (bank));
    EXPECT_FALSE (soundbankFolder.getChildFile ("Readme.txt").exists());
    EXPECT_FALSE (partFile (61).exists());
    EXPECT_FALSE (sizeFile (61).exists());
    EXPECT_EQ (logger->count ("[DownloadController] extracted 1 files for soundbank package (id : 61)"), 1);
    EXPECT_EQ (logger->count ("[DownloadController] successfully downloaded (id: 62, name: Keys)"), 1);
    EXPECT_EQ (controller().getDownloadState (61), DownloadController::Downloaded);

    // Packages unpack into sub-folders; the rescan finds them there.
    const auto banks = controller().getDownloadedSoundbanks();
    ASSERT_EQ (banks.count ("Drums"), 1u);
    // Both packages hold a bank titled "Drums", and the result has one entry for each title, so
    // either file may stand for it.
    EXPECT_TRUE (banks.at ("Drums") == target || banks.at ("Drums") == soundbankFolder.getChildFile ("Bank/Drums62.sonivo"));
    EXPECT_FALSE (controller().thread.isThreadRunning() && controller().thread.isWorking());
}

TEST_F (DownloadRoad, FailuresAreReportedWithTheirKindAndTheNextPackageRuns)
{
    // Three ways to fail, then a good package. 99 belongs to no product, 62 is no archive at all,
    // and 63 is a valid zip whose only entry has its extension in upper case and is reported as
    // empty. 64 must still run after them.
    setPackage (62, textBytes ("garbage, no archive"));
    setPackage (63, makePackage ({ { "Drums.SONIVO", bank } }, PackageFormat::zip));
    controller().appendDownloads ({ 99, 62, 63, 64 });
    ASSERT_TRUE (waitForFinished (64));

    EXPECT_EQ (recorder.milestones(),
               juce::StringArray ({ "started 99", "finished 99 3", "started 62", "finished 62 2", "started 63",
                                    "finished 63 2", "started 64", "finished 64 0" }));
    EXPECT_EQ (recorder.finished[0].result.error, "Internal error (D01)");
    EXPECT_EQ (logger->count ("[DownloadController] error downloading soundbank: No product containing this "
                              "soundbank package (id: 99)"),
               1);
    EXPECT_EQ (recorder.finished[1].result.error, "Couldn't extract downloaded soundbank package (E02)");
    EXPECT_EQ (countLog ("[DownloadController] error downloading soundbank: Error opening archive: "), 1);
    // Data that cannot be unpacked is not kept for a resume, which is why 62 ends in state None
    // rather than Paused.
    EXPECT_FALSE (partFile (62).exists());
    EXPECT_FALSE (sizeFile (62).exists());
    EXPECT_EQ (recorder.finished[2].result.error, "Empty soundbank file (E03)");
    EXPECT_TRUE (recorder.finished[2].files.empty());
    EXPECT_EQ (controller().getDownloadState (62), DownloadController::None);
}

TEST_F (DownloadRoad, ALongPackageNameDownloadsAndAPartialFileThatCannotBeWrittenSaysSo)
{
    auto product = app->products.front();
    // 25 times 12 characters make 300, more than a file name may hold, so this download works only
    // with the shortened work file name.
    product.soundBankPackages[0].name = juce::String::repeatedString ("Drums Vol 1 ", 25);
    app->publishProducts ({ product });
    ASSERT_TRUE (partFile (62).createDirectory()); // no file can be opened there

    controller().appendDownloads ({ 61, 62 });
    ASSERT_TRUE (waitForFinished (62));
    EXPECT_EQ (recorder.milestones(), juce::StringArray ({ "started 61", "finished 61 0", "started 62", "finished 62 3" }));
    EXPECT_EQ (recorder.finished[0].files, std::vector<juce::File> { soundbankFolder.getChildFile ("Bank/Drums61.sonivo") });
    EXPECT_EQ (recorder.finished[1].result.error, "Cannot write the download into the soundbank folder (E05)");
    EXPECT_EQ (countLog ("[DownloadController] error downloading soundbank: Cannot open the partial file"), 1);
}

TEST_F (DownloadRoad, QueueOperationsFollowTheirRules)
{
    {
        // Before the thread has taken the package, a stop finds nothing to wait for.
        const juce::ScopedLock guard (controller().queueLock);
        // The stall keeps 61 in transfer for as long as the operations below need it to be
        // running.
        service->addFault (7, 61, { .stallAfterBodyBytes = 1000 });
        controller().appendDownloads ({ 61 });
        controller().stopDownload();
        EXPECT_EQ (controller().getDownloadState (61), DownloadController::Queued);
    }
    // The lock is released by now and the thread can take the package; bytes sent by the server
    // show that the transfer has really begun.
    ASSERT_TRUE (server->waitForBodyBytesSent (0, 1000, std::chrono::seconds (20)));
    EXPECT_EQ (controller().getDownloadState (61), DownloadController::Downloading);

    controller().appendDownloads ({ 62 });
    // Queueing a package that already waits changes nothing, so the log holds one line for the two
    // calls.
    controller().appendDownloads ({ 62 });
    EXPECT_EQ (countLog ("[DownloadController] queueing download (id: 62"), 1);
    EXPECT_EQ (controller().getDownloadState (62), DownloadController::Queued);

    // Stops the running 61, takes 62 out of its old place and puts the three in front one after
    // another. Each goes before the last, so they run as 64, 63, 62, and the end of 62 is the one
    // to wait for.
    controller().queueDownloads ({ 62, 63, 64 });
    EXPECT_EQ (logger->count ("[DownloadController] stopping download (id: 61, name: Drums Vol 1)"), 1);
    EXPECT_EQ (logger->count ("[DownloadController] removing from download queue (id: 62, name: Keys)"), 1);
    ASSERT_TRUE (waitForFinished (62));
    EXPECT_EQ (recorder.milestones(), juce::StringArray ({ "started 61", "finished 61 0", "started 64", "finished 64 0",
                                                            "started 63", "finished 63 0", "started 62", "finished 62 0" }));
    // A stopped download also ends with kind 0; the empty file list is what sets it apart from a
    // finished one.
    EXPECT_TRUE (recorder.finished[0].files.empty());
    ASSERT_TRUE (waitForIdle());

    const auto linesBefore = logger->getLines().size();
    controller().clearQueue();
    // Clearing a queue that is already empty writes its one line and reports no removals.
    EXPECT_EQ (logger->getLines().size(), linesBefore + 1);
    EXPECT_EQ (logger->getLines()[linesBefore], "[DownloadController] clearing download queue");
}

TEST_F (DownloadRoad, PausedPackagesAreToldByTheirWorkFiles)
{
    const auto part = partFile (61);
    ASSERT_TRUE (part.getParentDirectory().createDirectory());
    ASSERT_TRUE (part.replaceWithData (noise.getData(), 50));
    ASSERT_TRUE (sizeFile (61).replaceWithText ("200"));
    // An empty partial file has nothing to resume, so 62 does not count as paused although its
    // size file exists.
    ASSERT_TRUE (partFile (62).replaceWithData (noise.getData(), 0));
    ASSERT_TRUE (sizeFile (62).replaceWithText ("200"));

    EXPECT_EQ (controller().getDownloadState (61), DownloadController::Paused);
    // 50 of 200 bytes are there, which gives 0.25.
    EXPECT_FLOAT_EQ (controller().getDownloadProgress (61), 0.25f);
    EXPECT_EQ (controller().getDownloadState (62), DownloadController::None);

    // A product update makes each paused package known through a progress report and an end
    // without files. No start comes before them, and 62 is passed over.
    controller().productsUpdated();
    pumpMessagesFor (100);
    EXPECT_EQ (recorder.events, juce::StringArray ({ "progress 61", "finished 61 0" }));
    ASSERT_EQ (recorder.progressReports.size(), 1u);
    EXPECT_FLOAT_EQ (recorder.progressReports[0].progress, 0.25f);
    EXPECT_EQ (recorder.progressReports[0].speed, 0.0f);
    EXPECT_FALSE (recorder.progressReports[0].extracting);
    EXPECT_TRUE (recorder.finished[0].files.empty());
    EXPECT_EQ (recorder.finished[0].result.error, "");
}

TEST_F (DownloadRoad, AWholePartialFileIsUnpackedWithoutAskingAndOneTooLongStartsAnew)
{
    // Left by a program that ended after the transfer and before the unpacking: the rest after
    // the end does not exist, so asking for it would be refused at every attempt.
    const auto whole = packages[61];
    ASSERT_TRUE (partFile (61).getParentDirectory().createDirectory());
    ASSERT_TRUE (partFile (61).replaceWithData (whole.getData(), whole.getSize()));
    ASSERT_TRUE (sizeFile (61).replaceWithText (juce::String ((juce::int64) whole.getSize())));
    // More than the package: no resume can mend it.
    auto tooLong = packages[62];
    tooLong.append ("tail", 4);
    ASSERT_TRUE (partFile (62).replaceWithData (tooLong.getData(), tooLong.getSize()));
    ASSERT_TRUE (sizeFile (62).replaceWithText (juce::String ((juce::int64) packages[62].getSize())));

    controller().appendDownloads ({ 61, 62 });
    ASSERT_TRUE (waitForFinished (62));
    EXPECT_EQ (recorder.milestones(), juce::StringArray ({ "started 61", "finished 61 0", "started 62", "finished 62 0" }));
    // Counts the requests for the package itself; 61 has to be installed from the disk without a
    // single one.
    int asked61 = 0;
    for (const auto& request : server->getRequests())
        asked61 += juce::String (request.getPath()).endsWith ("/download/7/61") ? 1 : 0;
    EXPECT_EQ (asked61, 0);
    // 62 is the last package asked for. A request without a range shows that the overlong file was
    // thrown away rather than continued.
    EXPECT_FALSE (server->getRequests().back().findHeader ("Range").has_value()) << "62 starts anew";
    for (long long id : { 61, 62 })
    {
        EXPECT_EQ (sha256 (readBytes (soundbankFolder.getChildFile ("Bank/Drums" + juce::String (id) + ".sonivo"))),
                   sha256 (bank));
        EXPECT_FALSE (partFile (id).exists());
        EXPECT_FALSE (sizeFile (id).exists());
    }
}

TEST_F (DownloadRoad, TheSizeFileHoldsTheWholeSizeAfterAResumedAnswer)
{
    // Random bytes will do, since the transfer is stopped before anything is unpacked.
    juce::MemoryBlock content (1234567);
    juce::Random (5).fillBitsRandomly (content.getData(), content.getSize());
    setPackage (61, content);
    ASSERT_TRUE (partFile (61).getParentDirectory().createDirectory());
    // No size file is written here; the controller has to create it from the answer.
    ASSERT_TRUE (partFile (61).replaceWithData (content.getData(), 234567));
    service->addFault (7, 61, { .stallAfterBodyBytes = 1000 });

    controller().appendDownloads ({ 61 });
    // With 234567 bytes present the answer carries only the remaining 1000000. Were that number
    // stored, the progress and the check for a whole file would both go wrong; the size file must
    // say 1234567.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sizeFile (61).loadFileAsString() == "1234567"; }, 20000));
    EXPECT_EQ (server->getRequests().back().findHeader ("Range"), "bytes=234567-");
    controller().stopDownload();
    ASSERT_TRUE (waitForFinished (61));
    EXPECT_EQ (recorder.finished[0].result.kind, 0);
    EXPECT_EQ (controller().getDownloadState (61), DownloadController::Paused);
}
} // namespace
} // namespace kestrova::test

namespace kestrova::test
{
namespace
{
TEST_F (DownloadRoad, PausedAndResumedAtOnceMidBodyTheUnpackedSoundbankStaysIdentical)
{
    const auto content = makePackage ({ { "Bank/Drums.sonivo", bank }, { "Bank/Noise.sonivo", noise } });
    // The small pieces and the delay stretch the transfer, so that the pauses below fall in the
    // middle of the body.
    setPackage (61, content, 4096, std::chrono::milliseconds (10));

    controller().appendDownloads ({ 61 });
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        pumpMessagesFor (40);
        {
            // The pause of a product row, then its resume.
            const juce::ScopedLock guard (controller().queueLock);
            // Removal and exit signal happen under one lock, so the thread cannot take the package
            // again between the two.
            controller().removeFromQueue (61);
            controller().thread.signalThreadShouldExit();
        }
        // Queued again without waiting for the old transfer to end. Two transfers writing to the
        // same partial file would show up in the hashes below.
        controller().appendDownloads ({ 61 });
    }
    // Each pause may report an end without files, so the wait is for an end that brings some.
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return ! recorder.finished.empty() && ! recorder.finished.back().files.empty(); }, 60000));
    // More than one end proves that at least one pause really interrupted a transfer.
    EXPECT_GT (recorder.countFinished (61), 1);
    for (const auto& finish : recorder.finished)
        EXPECT_EQ (finish.result.kind, 0) << finish.result.error;
    EXPECT_EQ (sha256 (readBytes (soundbankFolder.getChildFile ("Bank/Noise.sonivo"))), sha256 (noise));
    EXPECT_EQ (sha256 (readBytes (soundbankFolder.getChildFile ("Bank/Drums.sonivo"))), sha256 (bank));
}

TEST_F (DownloadRoad, TheThreadsEndAndAQueueOperationNeverMissEachOther)
{
    // Unknown ids fail at once, so the thread keeps ending while packages are being queued.
    juce::Random random (1234);
    for (int round = 0; round < 200; ++round)
    {
        controller().appendDownloads ({ 1000 + round });
        // Waits 0 to 2 ms, so that the next package arrives at varying points of the thread's
        // ending. The fixed seed repeats the same waits in each run.
        juce::Thread::sleep (random.nextInt (3));
    }
    // A package queued just as the thread ends, and then forgotten, would keep the count below 200
    // until the time runs out.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.finished.size() == 200; }, 30000))
        << recorder.finished.size();
    ASSERT_TRUE (waitForIdle());
    // The ids run from 1000 to 1199, so the last one queued is also the last to end.
    EXPECT_EQ (recorder.finished.back().id, 1199);
}

TEST_F (DownloadRoad, ReportsLeftWhenTheControllerGoesAreDropped)
{
    controller().appendDownloads ({ 99 });
    // No message is dispatched while waiting here, so the reports of 99 are still undelivered when
    // the controller is destroyed.
    ASSERT_TRUE (controller().thread.waitForThreadToExit (10000));
    app->downloadController->removeListener (&recorder);
    app->downloadController->addListener (&recorder);
    app->downloadController.reset();
    // Gives leftover messages the chance to arrive; they must neither reach the listener nor touch
    // the destroyed controller.
    pumpMessagesFor (100);
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (", ");
}

TEST_F (DownloadRoad, QuittingMidTransferLosesNothingAndTheNextDownloadResumes)
{
    // The web client hands the body on in pieces of 512 KiB: the cut comes after the first.
    const auto bigNoise = makeNoiseSoundbank ("Noise", 1600000, 9);
    const auto content = makePackage ({ { "Bank/Noise.sonivo", bigNoise } });
    setPackage (61, content, 16384, std::chrono::milliseconds (10));
    controller().appendDownloads ({ 61 });
    // 800000 bytes are more than one piece of 524288 but less than two, so some of the body can be
    // on disk while much is still to come.
    ASSERT_TRUE (server->waitForBodyBytesSent (0, 800000, std::chrono::seconds (20)));
    pumpMessagesFor (100);

    // The application goes away in mid-transfer and a new one starts over the same folders, so all
    // that it knows of the download comes from the work files.
    app.reset();
    startApp();
    pumpMessagesFor (300); // a transfer of the old application may still be ending
    const auto onDisk = readBytes (partFile (61));
    ASSERT_GT (onDisk.getSize(), 0u);
    ASSERT_LT (onDisk.getSize(), content.getSize());
    // The partial file must be an exact beginning of the package, or a resume would join the rest
    // to the wrong bytes.
    EXPECT_EQ (memcmp (onDisk.getData(), content.getData(), onDisk.getSize()), 0);

    EXPECT_EQ (controller().getDownloadState (61), DownloadController::Paused);
    EXPECT_FLOAT_EQ (controller().getDownloadProgress (61), (float) ((double) onDisk.getSize() / (double) content.getSize()));

    controller().appendDownloads ({ 61 });
    ASSERT_TRUE (waitForFinished (61, 1, 60000));
    EXPECT_EQ (recorder.finished.back().result.kind, 0) << recorder.finished.back().result.error;
    EXPECT_EQ (server->getRequests().back().findHeader ("Range"), "bytes=" + std::to_string (onDisk.getSize()) + "-");
    EXPECT_EQ (sha256 (readBytes (soundbankFolder.getChildFile ("Bank/Noise.sonivo"))), sha256 (bigNoise));
}

/** Keeps the calling thread, and the threads it starts meanwhile, on one processor: a thread
    that posts a message then gives way to the woken message thread, as it does on a busy
    machine, instead of going on alongside it. */
class OneProcessor
{
public:
    OneProcessor()
    {
#if defined(__linux__)
        // Process id 0 stands for the calling thread. The old mask is kept for the destructor and
        // also tells which processors may be chosen.
        pinned = sched_getaffinity (0, sizeof (previous), &previous) == 0;
        if (pinned)
        {
            cpu_set_t one;
            CPU_ZERO (&one);
            // Takes the first processor the thread is already allowed to use; a fixed number could
            // lie outside the mask, and setting it would fail.
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET (cpu, &previous))
                {
                    CPU_SET (cpu, &one);
                    break;
                }
            // If pinning fails, the flag turns false and the destructor leaves the mask alone. The
            // test then still runs, only without the forced order of threads.
            pinned = sched_setaffinity (0, sizeof (one), &one) == 0;
        }
#endif
    }
    ~OneProcessor()
    {
#if defined(__linux__)
        // This restores the calling thread only; a thread started in the meantime keeps the mask
        // it inherited.
        if (pinned)
            sched_setaffinity (0, sizeof (previous), &previous);
#endif
    }

private:
#if defined(__linux__)
    cpu_set_t previous {};
#endif
    bool pinned = false;
};

/** The state of each package as its end was heard; listens while it exists. */
struct StateAtTheEnd : DownloadController::Listener
{
    // The controller has to outlive this object, because the destructor still calls it.
    explicit StateAtTheEnd (DownloadController::Impl& c) : controller (c) { controller.addListener (this); }
    ~StateAtTheEnd() { controller.removeListener (this); }
    void downloadStarted (long long) override {}
    void downloadProgress (long long, float, float, bool) override {}
    void downloadFinished (long long id, std::vector<juce::File>, DownloadResult) override
    {
        // Asked inside the callback, since a moment later the download thread may have moved on
        // and hidden a state that was still Downloading.
        states.push_back (controller.getDownloadState (id));
    }

    DownloadController::Impl& controller;
    std::vector<int> states;
};

TEST_F (DownloadRoad, APackageWhoseEndIsHeardIsNoLongerDownloading)
{
    // Large enough to be broken off eight times, each time after more than the web client's
    // write piece (512 KiB), so that every cut leaves more bytes to resume from.
    const auto large = makeNoiseSoundbank ("Noise", 5000000, 41);
    // Eight cuts of 550000 bytes make 4400000, less than the 5000000 bytes of noise, so the ninth
    // attempt still has something to fetch and completes the package.
    setPackage (61, makePackage ({ { "Bank/Noise.sonivo", large } }), 64 * 1024);
    StateAtTheEnd heard (controller());
    // Must exist before the first package is queued, because a thread takes over the mask of the
    // one that starts it.
    const OneProcessor oneProcessor;

    constexpr int cuts = 8;
    for (int attempt = 0; attempt <= cuts; ++attempt)
    {
        SCOPED_TRACE (attempt);
        const bool cut = attempt < cuts;
        if (cut)
            service->addFault (7, 61, { .dropAfterBodyBytes = 550000 });
        const auto before = heard.states.size();
        controller().appendDownloads ({ 61 });
        // Dispatched as the application's own loop does, at once when the end is posted, before
        // the download thread (on the same processor) goes on.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        // The call waits until there is a message, so the deadline is checked only between
        // messages.
        while (heard.states.size() == before && juce::Time::getMillisecondCounter() < deadline)
            juce::dispatchNextMessageOnSystemQueue (false);
        // Exactly one more end: a second report for the same attempt would fail here.
        ASSERT_EQ (heard.states.size(), before + 1);
        EXPECT_EQ (heard.states.back(), cut ? DownloadController::Paused : DownloadController::Downloaded);
        // The download thread has to finish this attempt before the next fault is set and the
        // package is queued again.
        ASSERT_TRUE (waitForIdle());
        ASSERT_EQ (recorder.finished.back().result.kind,
                   cut ? DownloadResult::transferFailed : DownloadResult::ok);
    }
    // The file was put together from nine transfers, so a byte lost or doubled at any of the cuts
    // would change the hash.
    EXPECT_EQ (sha256 (readBytes (soundbankFolder.getChildFile ("Bank/Noise.sonivo"))), sha256 (large));
}
} // namespace
} // namespace kestrova::test
