#include "tests/downloader/core/DownloadRoad.h"
#include "tests/library/TestSoundbanks.h"

namespace kestrova::test
{
namespace
{
using Fault = standin::StandInService::Fault;

class PackageDownloadTest : public DownloadRoad
{
protected:
    /** A soundbank of the library's writer, large enough to be cut several times: sine loops
        and a texture member of noise, which gzip cannot shrink. */
    static juce::MemoryBlock makeLargeSoundbank() { return makeNoiseSoundbank ("Drums", 3600000, 33); }

    /** Waits for the package's request with that number (1 for the first) and checks that it
        asks for the rest of the partial file. The stand-in holds back its answer for a while
        (Fault::delay), and the previous transfer has ended before a new one starts, so nothing
        writes the partial file while its size is read here. Returns that size. */
    juce::int64 expectRequestResumingThePartialFile (size_t number)
    {
        EXPECT_TRUE (pumpMessagesUntil ([&] { return server->getRequestCount() >= number; }, 20000));
        const auto requests = server->getRequests();
        if (requests.size() != number)
        {
            ADD_FAILURE() << requests.size() << " requests instead of " << number;
            return -1;
        }
        const auto size = partFile (61).getSize();
        EXPECT_GT (size, 0);
        EXPECT_EQ (requests.back().findHeader ("Range"), "bytes=" + std::to_string (size) + "-");
        return size;
    }

    /** The transfer of the request with that number has sent its bytes up to the fault and
        the partial file has grown beyond the size it was resumed from. */
    void waitForBodyUpToTheFault (size_t number, size_t faultBytes, juce::int64 resumedFrom)
    {
        ASSERT_TRUE (server->waitForBodyBytesSent (number - 1, faultBytes, std::chrono::seconds (20)));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return partFile (61).getSize() > resumedFrom; }, 20000));
        pumpMessagesFor (100); // the last progress reports reach the watchdog
    }
};

TEST_F (PackageDownloadTest, APackageCutThreeTimesResumesEachTimeToAnIdenticalSoundbank)
{
    const auto soundbank = makeLargeSoundbank();
    const auto content = makePackage ({ { "Readme.txt", textBytes ("read me") }, { "Bank/Drums.sonivo", soundbank } });
    setPackage (61, content);

    // Every cut comes after at least one of the pieces of up to 512 KiB in which the web
    // client hands the body on, so that every retry has something to resume from.
    const size_t cutAfter = 1100000;
    const std::chrono::milliseconds quietStart (300);
    service->addFault (7, 61, { .dropAfterBodyBytes = cutAfter });
    service->addFault (7, 61, { .delay = quietStart, .stallAfterBodyBytes = cutAfter });
    service->addFault (7, 61, { .delay = quietStart, .stallAfterBodyBytes = cutAfter });
    service->addFault (7, 61, { .delay = quietStart });

    // (a) The connection drops: the transfer fails, the partial file stays, the user retries.
    controller().appendDownloads ({ 61 });
    ASSERT_TRUE (waitForFinished (61, 1));
    EXPECT_EQ (recorder.finished.back().result.kind, DownloadResult::transferFailed);
    EXPECT_TRUE (recorder.finished.back().result.error.isNotEmpty());
    ASSERT_TRUE (waitForIdle());
    const auto afterDrop = readBytes (partFile (61));
    ASSERT_GT (afterDrop.getSize(), 0u);
    EXPECT_EQ (memcmp (afterDrop.getData(), content.getData(), afterDrop.getSize()), 0);
    EXPECT_EQ (controller().getDownloadState (61), DownloadController::Paused);
    controller().appendDownloads ({ 61 });
    const auto resumed1 = expectRequestResumingThePartialFile (2);
    EXPECT_EQ (resumed1, (juce::int64) afterDrop.getSize());

    // (b) The answer stalls; the watchdog, an injected minute later, cancels the transfer and
    // the controller appends the package again, which resumes by itself.
    waitForBodyUpToTheFault (2, cutAfter, resumed1);
    now += (Api::timeoutSeconds + 2) * 1000;
    app->api->checkStalledDownloads();
    EXPECT_EQ (logger->count ("[API] Time out for stuck download (61)"), 1);
    EXPECT_EQ (logger->count ("[DownloadController] queueing download (id: 61, name: Drums Vol 1)"), 3);
    const auto resumed2 = expectRequestResumingThePartialFile (3);
    EXPECT_GT (resumed2, resumed1);
    ASSERT_TRUE (waitForFinished (61, 2));
    EXPECT_EQ (recorder.finished.back().result.kind, 0);
    EXPECT_TRUE (recorder.finished.back().files.empty());

    // (c) The product row's pause, then its resume.
    waitForBodyUpToTheFault (3, cutAfter, resumed2);
    {
        const juce::ScopedLock guard (controller().queueLock);
        controller().removeFromQueue (61);
        controller().thread.signalThreadShouldExit();
    }
    ASSERT_TRUE (waitForFinished (61, 3));
    ASSERT_TRUE (waitForIdle());
    EXPECT_EQ (controller().getDownloadState (61), DownloadController::Paused);
    controller().appendDownloads ({ 61 });
    const auto resumed3 = expectRequestResumingThePartialFile (4);
    EXPECT_GT (resumed3, resumed2);

    ASSERT_TRUE (waitForFinished (61, 4));
    EXPECT_EQ (recorder.milestones(),
               juce::StringArray ({ "started 61", "finished 61 1", "started 61", "finished 61 0", "started 61",
                                    "finished 61 0", "started 61", "finished 61 0" }));
    const auto target = soundbankFolder.getChildFile ("Bank/Drums.sonivo");
    EXPECT_EQ (recorder.finished.back().files, std::vector<juce::File> { target });
    EXPECT_EQ (recorder.finished.back().result.error, "");
    EXPECT_EQ (sha256 (readBytes (target)), sha256 (soundbank));
    EXPECT_FALSE (partFile (61).exists());
    EXPECT_FALSE (sizeFile (61).exists());
    EXPECT_EQ (server->getRequestCount(), 4u);
    EXPECT_EQ (controller().getDownloadState (61), DownloadController::Downloaded);
}

TEST_F (PackageDownloadTest, APackageBeyondTheFreeSpaceFailsAsAFullDiskAndLeavesNothing)
{
    auto context = makeContext (soundbankFolder);
    context.extraction.getBytesFreeOnVolume = [this] (const juce::File&) { return (juce::int64) bank.getSize() - 1; };
    const auto error = runPackageRoutine (context);

    ASSERT_TRUE (error.has_value());
    EXPECT_EQ (error->result.error, "Not enough free space on the disk to unpack the soundbank into "
                                        + soundbankFolder.getFullPathName().quoted() + " (E07)");
    EXPECT_EQ (error->result.kind, DownloadResult::internalError);
    EXPECT_TRUE (juce::String (error->what()).endsWith (": not enough free space")) << error->what();
    EXPECT_FALSE (partFile (61).exists());
    EXPECT_FALSE (sizeFile (61).exists());
    EXPECT_FALSE (soundbankFolder.getChildFile ("Bank").exists());
    EXPECT_EQ (soundbankFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1); // "temp"
}
} // namespace
} // namespace kestrova::test
