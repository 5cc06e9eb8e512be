// Handing a prepared sample over to a loop: the swap time on the snap grid, a playing loop put
// where its note would have taken it in the new sample (a stopped one keeps its place relative
// to the length), and the replaced sample released off the audio thread.

#include "controllable/lib/ParameterValueListImpl.h"
#include "engine/samples/ReleaseSampleJob.h"
#include "tests/engine/SamplePipelineTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace sonivo::test
{
namespace
{
std::atomic<std::thread::id> audioThreadId{};
std::atomic<int> freedOnAudioThread{0};
std::atomic<int> freedElsewhere{0};

void recordFreeingThread (const PreparedSample&)
{
    if (std::this_thread::get_id () == audioThreadId.load ())
        ++freedOnAudioThread;
    else
        ++freedElsewhere;
}

/** A sample of the given length in the engine's pool, its key made from the name. */
PreparedSample::Ptr makeSample (SamplePoolManager& pool, const juce::String& name, int frames)
{
    auto forward = std::make_unique<juce::AudioBuffer<float>> (2, frames);
    forward->clear ();
    auto reversed = std::make_unique<juce::AudioBuffer<float>> (2, frames);
    reversed->clear ();
    return new PreparedSample (makePreparedSampleKey (name, "k"), &pool, std::move (forward),
                               std::move (reversed));
}

/** A job that keeps the preparation thread busy until released. */
class BlockingJob : public SamplePreparationJob
{
public:
    int run (SamplePoolManager*) override
    {
        std::unique_lock<std::mutex> lock (mutex);
        running = true;
        changed.notify_all ();
        changed.wait (lock, [this] { return released; });
        return 0;
    }
    int getProgressWeight () const override { return 0; }
    void waitUntilRunning ()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return running; });
    }
    void release ()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        changed.notify_all ();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false, released = false;
};

class SampleHandOver : public ::testing::Test
{
protected:
    SampleHandOver () { PreparedSample::destructionObserver = &recordFreeingThread; }
    ~SampleHandOver () override
    {
        e.engine = nullptr;
        PreparedSample::destructionObserver = nullptr;
    }

    SonivoSampleAudioSource& source () { return e.source (0); }
    void handOver (PreparedSample::Ptr sample) { source ().jobFinished (sample, 0); }
    int length () { return e.loopParam (0, "totalLength")->getValue ()->getAsInt (); }
    int position () { return e.loopParam (0, "nextReadPosition")->getValue ()->getAsInt (); }
    void setPlaying (bool on)
    {
        e.engine->getLoop (0)->getPlayingParameter ()->getValue ()->setAsBool (on);
    }
    /** As if the loop had played that many frames since its note. */
    void setPlayedFrames (int frames)
    {
        e.loopParam (0, "samplesPlayedInLoop")->getValue ()->setAsInt (frames);
    }

    PipelineEngine e;
};
} // namespace

TEST (ReplaceSampleTime, FollowsTheSnapGridInsideTheLoopRange)
{
    tvnControllableHandle::FloatParamDefHandle snap ("loopSnapTimes");
    juce::ReferenceCountedObjectPtr<tvnControllableLib::ParameterValueListImpl> quarters (
        new tvnControllableLib::ParameterValueListImpl (snap.def, 0));
    for (double t : {0.0, 0.25, 0.5, 0.75})
        quarters->addDouble (t);

    const struct
    {
        double p, b, e, expected;
    } cases[] = {
        {0.3, 0.25, 0.5, 0.25}, // the next point is the loop end: swap at the restart
        {0.3, 0.0, 0.0, 0.5},   // no loop end: the next point
        {0.1, 0.0, 0.5, 0.25},  {0.8, 0.0, 0.0, 0.0}, // nothing after the position
        {0.75, 0.0, 0.0, 0.75},                       // a point at the position counts
    };
    for (const auto& c : cases)
        EXPECT_EQ (ReplaceSampleEvent::computeTime (c.p, c.b, c.e, quarters.get ()), c.expected)
            << c.p << " " << c.b << " " << c.e;

    quarters->clear ();
    quarters->addDouble (1.0);
    EXPECT_EQ (ReplaceSampleEvent::computeTime (0.5, 0.0, 0.0, quarters.get ()), 0.0); // 1 is 0
    EXPECT_EQ (ReplaceSampleEvent::computeTime (0.5, 0.0, 0.0, nullptr), 0.0);
}

TEST_F (SampleHandOver, KeepsThePlacePassesTheOldSampleOffAndEmptiesOnNull)
{
    auto& pool = e.manager ();
    // A loop without a sample starts the new one at 0, at once while stopped.
    source ().setNextReadPosition (5000);
    handOver (makeSample (pool, "four", 176400));
    EXPECT_EQ (length (), 176400);
    EXPECT_EQ (position (), 0);

    // Half-way through 4 s, 2 s after its note, a playing loop waits for its time; then an 8 s
    // rendering (the same bars at half the tempo) takes it where 2 s of that one take it from
    // its note: a quarter of the way in, on the note's grid, not half-way as the 4 s one had.
    source ().setNextReadPosition (88200);
    setPlaying (true);
    setPlayedFrames (88200);
    handOver (makeSample (pool, "eight", 352800));
    EXPECT_EQ (length (), 176400);
    EXPECT_TRUE (source ().getReplaceEvent ().isActive ());
    EXPECT_TRUE (
        source ().getReplaceEvent ().describe ().contains (makePreparedSampleKey ("eight", "k")));
    source ().getReplaceEvent ().perform ();
    EXPECT_EQ (length (), 352800);
    EXPECT_EQ (position (), 88200);
    EXPECT_DOUBLE_EQ (e.engine->getLoop (0)->getTimeline ()->getPosition (), 0.25);
    EXPECT_FALSE (source ().getReplaceEvent ().isActive ());

    // Stopping the loop performs a pending swap at once, keeping the place relative to the
    // length; so does starting it.
    handOver (makeSample (pool, "two", 88200));
    EXPECT_EQ (length (), 352800);
    setPlaying (false);
    EXPECT_EQ (length (), 88200);
    EXPECT_EQ (position (), 22050);
    e.engine->getLoop (0)->getTriggerParameter ()->getValue ()->setAsBool (true);
    handOver (makeSample (pool, "one", 44100));
    EXPECT_EQ (length (), 88200);
    setPlaying (true);
    EXPECT_EQ (length (), 44100);

    // A pending null sample empties the loop.
    handOver (nullptr);
    source ().getReplaceEvent ().perform ();
    EXPECT_EQ (length (), 0);
    EXPECT_EQ (position (), 0);
    EXPECT_EQ (source ().getCurrentSample (), nullptr);

    ASSERT_TRUE (e.waitForQueue ());
    EXPECT_EQ (source ().getReplaceEvent ().getReleaseJob ().getNumHeld (), 0);
    EXPECT_EQ (pool.getNumPooledSamples (), 0);
    EXPECT_EQ (freedOnAudioThread.load (), 0);
}

TEST_F (SampleHandOver, APlayingLoopGoesWhereItsNoteWouldHaveTakenItThroughItsRange)
{
    // Each row: loop range, whether it loops, seconds played since the note, and where the
    // loop then stands in an 8 s sample (fractions).
    const struct
    {
        double begin, end;
        bool looping;
        double played, expected;
    } rows[] = {
        {0.0, 0.0, true, 10.0, 0.25},   // round the whole sample once, then 2 s on
        {0.25, 0.75, true, 5.0, 0.375}, // 0.625 on: round the half once, then 0.125 on
        {0.75, 0.25, true, 3.0, 0.125}, // a range over the sample end, on from 0
        {0.0, 0.5, false, 6.0, 0.5},    // played once: at its end
    };
    auto& pool = e.manager ();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.begin) + " to " + juce::String (row.end) + ", " +
                      juce::String (row.played) + " s");
        handOver (makeSample (pool, "four", 176400)); // a stopped loop takes it at once
        e.setDouble (0, "beginLoopFraction", row.begin);
        e.setDouble (0, "endLoopFraction", row.end);
        e.loopParam (0, "loopingEnabled")->getValue ()->setAsBool (row.looping);
        setPlaying (true);
        setPlayedFrames ((int)(row.played * 44100.0));
        handOver (makeSample (pool, "eight", 352800));
        source ().getReplaceEvent ().perform ();
        EXPECT_EQ (position (), (int)std::lround (row.expected * 352800.0));
        EXPECT_DOUBLE_EQ (e.engine->getLoop (0)->getTimeline ()->getPosition (), row.expected);
        setPlaying (false);
    }
    ASSERT_TRUE (e.waitForQueue ());
}

TEST_F (SampleHandOver, ReleaseJobSavesOnlyASampleNobodyElseHolds)
{
    auto& pool = e.manager ();
    auto shared = makeSample (pool, "shared", 1000);
    const auto renderedKey = makePreparedSampleKey ("alone", "settings");
    PreparedSample::Ptr alone (new PreparedSample (
        renderedKey, &pool, std::make_unique<juce::AudioBuffer<float>> (2, 1000),
        std::make_unique<juce::AudioBuffer<float>> (2, 1000)));
    alone->forwardBuffer->clear ();
    alone->reversedBuffer->clear ();

    juce::ReferenceCountedObjectPtr<ReleaseSampleJob> job (new ReleaseSampleJob ());
    auto handed = shared;
    ASSERT_TRUE (job->hold (handed));
    EXPECT_EQ (handed, nullptr);
    ASSERT_TRUE (job->hold (alone));
    EXPECT_EQ (job->getNumHeld (), 2);
    EXPECT_EQ (job->run (&pool), 0);

    EXPECT_EQ (job->getNumHeld (), 0);
    EXPECT_EQ (shared->getReferenceCount (), 1); // only dropped the job's reference
    EXPECT_TRUE (pool.getCacheFile (renderedKey).existsAsFile ());
    EXPECT_EQ (pool.lookup (renderedKey)->forwardBuffer->getNumSamples (), 1000); // from disk
    EXPECT_EQ (job->run (&pool), 0); // empty: nothing to do
}

TEST_F (SampleHandOver, BackToBackSwapsOnTheAudioThreadFreeNothingThere)
{
    auto& pool = e.manager ();
    auto& thread = pool.getPreparationThread ();
    handOver (makeSample (pool, "start", 4410));
    setPlaying (true);

    // The preparation thread is busy, so the release job waits while two swaps come.
    juce::ReferenceCountedObjectPtr<BlockingJob> blocker (new BlockingJob ());
    thread.addJob (blocker.get (), true);
    blocker->waitUntilRunning ();

    const int freedBefore = freedElsewhere.load ();
    size_t allocations = 1;
    std::thread audio (
        [&]
        {
            audioThreadId = std::this_thread::get_id ();
            for (const char* name : {"first", "second"})
            {
                auto next = makeSample (pool, name, 4410);
                source ().jobFinished (next, 0);
                next = nullptr;
                AllocationCounter counter;
                source ().getReplaceEvent ().perform ();
                allocations = counter.count ();
                if (allocations != 0)
                    break;
            }
            audioThreadId = std::thread::id ();
        });
    audio.join ();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (source ().getReplaceEvent ().getReleaseJob ().getNumHeld (), 2);
    EXPECT_EQ (freedOnAudioThread.load (), 0);

    blocker->release ();
    ASSERT_TRUE (e.waitForQueue ());
    EXPECT_EQ (freedElsewhere.load () - freedBefore, 2); // "start" and "first"
    EXPECT_EQ (freedOnAudioThread.load (), 0);
}

TEST_F (SampleHandOver, ManySwapsWhileTheReleaseJobRuns)
{
    auto& pool = e.manager ();
    setPlaying (true);
    std::atomic<bool> stop{false};
    std::thread producer (
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                auto next = makeSample (pool, "swap" + juce::String (i % 5), 512);
                source ().jobFinished (next, 0);
            }
            stop = true;
        });
    std::thread audio (
        [&]
        {
            audioThreadId = std::this_thread::get_id ();
            juce::AudioBuffer<float> out (2, 64);
            while (!stop.load ())
            {
                source ().getReplaceEvent ().perform ();
                source ().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 64));
            }
            source ().getReplaceEvent ().perform ();
            audioThreadId = std::thread::id ();
        });
    producer.join ();
    audio.join ();
    ASSERT_TRUE (e.waitForQueue ());
    EXPECT_EQ (freedOnAudioThread.load (), 0);
    EXPECT_NE (source ().getCurrentSample (), nullptr);
}

TEST_F (SampleHandOver, AHandOverTimedWhileTheSnapGridIsRewrittenTakesAPointOfAWholeGrid)
{
    // The message thread gives the loop new snap modes while the preparation thread times
    // hand-overs on the grid: each time is a point of one of the grids, never of a list
    // half rewritten (nor read while its items go).
    auto& pool = e.manager ();
    setPlaying (true);
    e.setDouble (0, "beginLoopFraction", 0.0);
    e.setDouble (0, "endLoopFraction", 0.0);
    auto* mode = e.loopParam (0, "loopSnapMode");
    const int modes[] = {3, 16, 64, 7, 1, 24};
    std::atomic<bool> done{false};
    std::thread preparation (
        [&]
        {
            auto sample = makeSample (pool, "grid", 512);
            while (!done.load ())
            {
                auto next = sample;
                source ().jobFinished (next, 0);
                const double t = source ().getReplaceEvent ().getTime ();
                bool onAGrid = false;
                for (int n : modes)
                    onAGrid = onAGrid || std::abs (t * n - std::round (t * n)) < 1.0e-9;
                EXPECT_TRUE (onAGrid) << t;
                if (!onAGrid)
                    break;
            }
        });
    for (int i = 0; i < 300; ++i)
        mode->getValue ()->setAsInt (modes[i % 6]);
    done = true;
    preparation.join ();
    setPlaying (false);
    ASSERT_TRUE (e.waitForQueue ());
}

TEST (SampleLibraryWithdrawal, WithdrawalAndLoadsMeetWithoutARace)
{
    PipelineEngine e;
    auto& manager = e.manager ();
    // Jobs over the manager's library while it is withdrawn; the library pointer here is
    // none, so what is checked is that withdrawal and use meet without a race.
    std::atomic<int> failures{0};
    std::thread jobs (
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                LoadFromFileJob job ("sonivo:Bank/Loops/Loop_120_x.wav", &manager, nullptr);
                job.perform (&manager);
                failures += job.resultCode == 1 ? 1 : 0;
            }
        });
    for (int i = 0; i < 50; ++i)
        manager.withdrawLibrary ();
    jobs.join ();
    EXPECT_EQ (failures.load (), 200);
    EXPECT_EQ (manager.getLibrary (), nullptr);
}
} // namespace sonivo::test
