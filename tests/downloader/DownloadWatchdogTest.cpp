#include "downloader/webclient/DownloadWatchdog.h"
#include "tests/downloader/ApiFixture.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using kestrova::test::CapturingLog;
using kestrova::test::DownloadRecorder;
using sonivo::test::pumpMessagesUntil;

namespace
{
// Counts cancel() calls apart from the flag, so a test can set cancelled itself and still see
// whether the watchdog cancelled the token.
class FakeToken : public Api::SoundBankDownloadCancellationToken
{
public:
    void cancel() override
    {
        ++cancelCalls;
        cancelled = true;
    }
    bool isCancelled() const override { return cancelled; }
    bool waitForEnd (int) const override { return true; }

    int cancelCalls = 0;
    bool cancelled = false;
};

class TimedOutRecorder : public Api::Listener
{
public:
    void downloadTimedOut (long long soundbankId) override { ids.push_back (soundbankId); }
    std::vector<long long> ids;
};

/** One step of a case: at the clock time, something happens to a download. */
struct Step
{
    enum Kind
    {
        registerToken,     // registration with its token at hand
        registerNullToken, // a transfer that gave no token
        registerCancelled, // a token that was cancelled already
        registerPending,   // registration whose token arrives later
        deliverToken,      // the pending token arrives
        progress,
        finish,
    };
    juce::int64 time;
    Kind kind;
    long long id;
};

// The steps run first, then the clock jumps to checkAt for a single check().
struct WatchdogCase
{
    const char* name;
    std::vector<Step> steps;
    juce::int64 checkAt;
    std::vector<long long> timedOut; // in the order reported
    std::vector<long long> stillWatched;
};

TEST (DownloadWatchdog, CancelsExactlyTheDownloadsStalledBeyondTheLimit)
{
    using S = Step;
    // An entry is stalled when its idle time exceeds 61000, so progress at 30000 keeps it through
    // 91000 and loses it at 91001. In the case with several downloads, checked at 70000, 9 and 4
    // were idle for 70000 and 7 for 65000, while 12 was idle for exactly 61000 and stays. An entry
    // whose token has not arrived is kept even at 500000.
    const WatchdogCase cases[] = {
        {"exactly the limit is kept", {{0, S::registerToken, 1}}, 61000, {}, {1}},
        {"one millisecond over is cancelled", {{0, S::registerToken, 1}}, 61001, {1}, {}},
        {"progress moves the limit",
         {{0, S::registerToken, 1}, {30000, S::progress, 1}},
         91000,
         {},
         {1}},
        {"progress long ago does not",
         {{0, S::registerToken, 1}, {30000, S::progress, 1}},
         91001,
         {1},
         {}},
        {"null token removed silently", {{0, S::registerNullToken, 2}}, 1, {}, {}},
        {"cancelled token removed silently", {{0, S::registerCancelled, 3}}, 100000, {}, {}},
        {"entry of a late progress report removed silently",
         {{0, S::registerToken, 4}, {10, S::finish, 4}, {20, S::progress, 4}},
         30,
         {},
         {}},
        {"several stalled downloads in id order",
         {{0, S::registerToken, 9},
          {0, S::registerToken, 4},
          {5000, S::registerToken, 7},
          {5000, S::registerToken, 12},
          {9000, S::progress, 12}},
         70000,
         {4, 7, 9},
         {12}},
        {"a finished download is never timed out",
         {{0, S::registerToken, 5}, {1, S::finish, 5}},
         500000,
         {},
         {}},
        {"a download finished before its token arrived is never timed out",
         {{0, S::registerPending, 6}, {1, S::finish, 6}, {2, S::deliverToken, 6}},
         500000,
         {},
         {}},
        {"a token on its way is kept", {{0, S::registerPending, 8}}, 500000, {}, {8}},
        {"a delivered token is watched",
         {{0, S::registerPending, 8}, {1, S::deliverToken, 8}},
         61002,
         {8},
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto log = std::make_shared<CapturingLog>();
        juce::int64 now = 0;
        // The clock lambda reads now by reference, so assigning now moves the watchdog's time.
        // Each case builds its own log, watchdog and listener and can reuse ids.
        DownloadWatchdog watchdog (
            log, [&now] { return now; }, 61000);
        TimedOutRecorder listener;
        watchdog.addListener (&listener);

        std::map<long long, std::shared_ptr<FakeToken>> tokens;
        // Holds the slot from registerPending until deliverToken fills it; a deliverToken step
        // without an earlier registerPending for its id would use a null slot.
        std::map<long long, std::shared_ptr<DownloadWatchdog::TokenSlot>> slots;
        for (const auto& step : c.steps)
        {
            now = step.time;
            // Creates a null entry for an id that has none, and being a reference it lets the
            // switch put the token into the map for the checks below.
            auto& token = tokens[step.id];
            switch (step.kind)
            {
            case S::registerToken:
                token = std::make_shared<FakeToken>();
                watchdog.setCancellationToken (step.id, token);
                break;
            case S::registerNullToken:
                watchdog.setCancellationToken (step.id, nullptr);
                break;
            case S::registerCancelled:
                token = std::make_shared<FakeToken>();
                // Set directly rather than by cancel(), so cancelCalls stays 0 and a second
                // cancellation would show.
                token->cancelled = true;
                watchdog.setCancellationToken (step.id, token);
                break;
            case S::registerPending:
                slots[step.id] = std::make_shared<DownloadWatchdog::TokenSlot>();
                watchdog.registerDownload (step.id, slots[step.id]);
                break;
            case S::deliverToken:
                token = std::make_shared<FakeToken>();
                slots[step.id]->set (token);
                break;
            case S::progress:
                watchdog.notifyProgress (step.id);
                break;
            case S::finish:
                watchdog.notifyFinish (step.id);
                break;
            }
        }

        now = c.checkAt;
        watchdog.check();

        EXPECT_EQ (listener.ids, c.timedOut);
        // The whole log is compared, so an entry removed silently must leave no line either.
        juce::StringArray expectedLines;
        for (auto id : c.timedOut)
            expectedLines.add ("[API] Time out for stuck download (" + juce::String (id) + ")");
        EXPECT_EQ (log->getLines(), expectedLines);
        for (const auto& [id, token] : tokens)
        {
            const bool timedOut =
                std::find (c.timedOut.begin(), c.timedOut.end(), id) != c.timedOut.end();
            // Ids with a null token or one never delivered have nothing to ask.
            if (token != nullptr)
            {
                EXPECT_EQ (token->cancelCalls, timedOut ? 1 : 0) << "id " << id;
            }
        }
        EXPECT_EQ (watchdog.getNumWatched(), c.stillWatched.size());
        for (auto id : c.stillWatched)
            EXPECT_TRUE (watchdog.isWatching (id)) << "id " << id;
    }
}

class WatchdogThroughTheFacade : public kestrova::test::ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        api->setApiKeys ({"key-1", "token-1"});
        api->addListener (&listener);
    }

    void TearDown() override
    {
        // The listener is a member of this fixture, so it is taken off while api still exists.
        api->removeListener (&listener);
        ApiFixture::TearDown();
    }

    TimedOutRecorder listener;
};

TEST_F (WatchdogThroughTheFacade, AStalledTransferIsCancelledReportedAndEndsInAnError)
{
    addPackage (90, 3 << 20);
    service->addFault (7, 90, { .stallAfterBodyBytes = 1500000 });
    DownloadRecorder recorder;
    auto info = makeRequest (90, recorder);
    const auto token = api->downloadSoundBank (*info);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.lastProgress() > 0; }, 20000));
    sonivo::test::pumpMessagesFor (50); // no more progress is on its way than what arrived

    // Exactly the limit of 61000 since the last progress, which is still allowed; the one
    // millisecond added below crosses it.
    now += 61000;
    api->checkStalledDownloads();
    EXPECT_TRUE (listener.ids.empty());
    EXPECT_FALSE (token->isCancelled());

    now += 1;
    api->checkStalledDownloads();
    EXPECT_EQ (listener.ids, std::vector<long long>{90});
    EXPECT_TRUE (token->isCancelled());
    EXPECT_TRUE (log->getLines().contains ("[API] Time out for stuck download (90)"));

    // The cancelled transfer still ends through its own finish report, with an error text, and the
    // partial file keeps what was reported as progress.
    ASSERT_TRUE (waitForFinish (recorder));
    EXPECT_TRUE (recorder.finished.at (0).isNotEmpty());
    EXPECT_EQ (info->partFile.getSize(), recorder.lastProgress());
}

TEST_F (WatchdogThroughTheFacade, AFinishedDownloadIsNeverTimedOutLater)
{
    // Short packages finish within moments of their start, before or after their
    // registration is handled; none of them may be left behind for the watchdog.
    std::vector<std::unique_ptr<Api::SoundBankDownloadInfo>> infos;
    // Held by pointer because each request is given a reference to its recorder, which must stay
    // valid while the vector grows.
    std::vector<std::unique_ptr<DownloadRecorder>> recorders;
    std::vector<std::shared_ptr<Api::SoundBankDownloadCancellationToken>> tokens;
    for (long long id = 100; id < 110; ++id)
    {
        addPackage (id, 10);
        recorders.push_back (std::make_unique<DownloadRecorder>());
        infos.push_back (makeRequest (id, *recorders.back()));
    }

    // Started from another thread, as the download thread does, while the message thread
    // is busy elsewhere.
    std::thread downloadThread (
        [&]
        {
            for (auto& info : infos)
                tokens.push_back (api->downloadSoundBank (*info));
        });
    // Index 9 is the last of the ten downloads, each 10 bytes long. The message thread stands here
    // instead of pumping, so what is posted to it meanwhile is handled in the pumping below.
    ASSERT_TRUE (
        server->waitForBodyBytesSent (infos.size() - 1, 10, std::chrono::milliseconds (20000)));
    // tokens is filled by the other thread, so it is read only after the join.
    downloadThread.join();
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            for (auto& r : recorders)
                if (r->finishCount() == 0)
                    return false;
            return true;
        },
        20000));
    // Lets registrations still queued behind the finishes be handled before the check.
    sonivo::test::pumpMessagesFor (50);

    now += 1000000;
    api->checkStalledDownloads();
    EXPECT_TRUE (listener.ids.empty());
    for (auto& token : tokens)
        EXPECT_FALSE (token->isCancelled());
    EXPECT_FALSE (log->mentions ("[API]"));
}
} // namespace
