// The helpers of the sample-preparation thread: work ahead of a job's turn, in queue order,
// without changing the order of the turns, the progress or the dropping of queued jobs.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

// The program compiles its sources in combined units: this file's helpers live in a namespace
// of their own.
namespace preparation_helpers_test
{
using namespace sonivo::test;

namespace
{
bool waitUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

/** A job with work to do ahead: its turn logs whether that work was done ahead. The work
    ahead may be held at a gate. */
class AheadJob : public SamplePreparationJob
{
public:
    AheadJob (RecordingJob::Log& l, juce::String n, juce::WaitableEvent* g = nullptr)
        : log (l), name (std::move (n)), gate (g)
    {
    }
    ~AheadJob() override { ++log.destroyed; }

    bool canPrepareAhead() const override { return true; }
    int getProgressWeight() const override { return 10; }
    int run (SamplePoolManager*) override
    {
        log.add (name + (std::exchange (doneAhead, false) ? " ahead" : " in turn"));
        return 0;
    }

    std::atomic<int> aheadStarted { 0 };
    juce::String aheadThreadName;

protected:
    void prepareAhead (SamplePoolManager*) override
    {
        aheadThreadName = juce::Thread::getCurrentThread()->getThreadName();
        ++aheadStarted;
        if (gate != nullptr)
            gate->wait();
        doneAhead = true;
    }

private:
    RecordingJob::Log& log;
    const juce::String name;
    juce::WaitableEvent* const gate;
    bool doneAhead = false;
};

juce::StringArray withoutSuffix (juce::StringArray entries)
{
    for (auto& e : entries)
        e = e.upToFirstOccurrenceOf (" ", false, false);
    return entries;
}
} // namespace

TEST (PreparationHelpers, JobsWorkAheadWhileAnEarlierJobRunsAndStillTakeTheirTurnsInOrder)
{
    RecordingJob::Log log;
    SamplePreparationThread thread (nullptr, SamplePreparationThread::defaultQueueCapacity, 2);
    EXPECT_EQ (thread.getNumHelpers(), 2);
    juce::ReferenceCountedObjectPtr<HoldingJob> blocker (new HoldingJob());
    juce::ReferenceCountedObjectPtr<AheadJob> a (new AheadJob (log, "a")), b (new AheadJob (log, "b")),
        d (new AheadJob (log, "d"));
    thread.addJob (blocker.get(), false);
    thread.addJob (a.get(), false);
    thread.addJob (b.get(), false);
    thread.addJob (new RecordingJob (log, "c"), false); // no work ahead
    thread.addJob (d.get(), false);
    thread.startThread (juce::Thread::Priority::low);
    blocker->started.wait();

    ASSERT_TRUE (waitUntil ([&] { return a->aheadStarted == 1 && b->aheadStarted == 1 && d->aheadStarted == 1; }));
    EXPECT_TRUE (log.get().isEmpty()); // no turn has come yet
    for (auto* job : { a.get(), b.get(), d.get() })
        EXPECT_EQ (job->aheadThreadName, "SonivoSamplePreparer");
    EXPECT_EQ (thread.progress.value.get(), 1);
    EXPECT_EQ (thread.progress.maximum.get(), 1 + 0 + 10 + 10 + 20 + 10);

    blocker->released.signal();
    ASSERT_TRUE (waitUntil ([&] { return thread.getNumQueuedJobs() == 0; }));
    EXPECT_EQ (log.get(), juce::StringArray ({ "a ahead", "b ahead", "c", "d ahead" }));
    // The progress is published just after the last job left the queue.
    waitUntil ([&] { return thread.progress.maximum.get() == 1; });
    EXPECT_EQ (thread.progress.value.get(), 1);
    EXPECT_EQ (thread.progress.maximum.get(), 1);
    EXPECT_EQ (a->aheadStarted.load(), 1); // work ahead happens once per turn
}

TEST (PreparationHelpers, AJobsTurnWaitsForTheHelperStillWorkingOnIt)
{
    RecordingJob::Log log;
    juce::WaitableEvent gate;
    SamplePreparationThread thread (nullptr, SamplePreparationThread::defaultQueueCapacity, 1);
    juce::ReferenceCountedObjectPtr<HoldingJob> holder (new HoldingJob());
    juce::ReferenceCountedObjectPtr<AheadJob> job (new AheadJob (log, "job", &gate));
    thread.addJob (holder.get(), false);
    thread.addJob (job.get(), false);
    thread.startThread (juce::Thread::Priority::low);
    ASSERT_TRUE (waitUntil ([&] { return job->aheadStarted == 1; }));

    holder->released.signal(); // the job's turn comes while its helper waits at the gate
    ASSERT_TRUE (waitUntil ([&] { return thread.getNumQueuedJobs() == 1; }));
    juce::Thread::sleep (100);
    EXPECT_TRUE (log.get().isEmpty());
    EXPECT_EQ (thread.getNumQueuedJobs(), 1);

    gate.signal();
    ASSERT_TRUE (waitUntil ([&] { return thread.getNumQueuedJobs() == 0; }));
    EXPECT_EQ (log.get(), juce::StringArray ({ "job ahead" }));
}

TEST (PreparationHelpers, AtMostTwoJobsPerHelperAreWorkedOnAheadOfTheirTurns)
{
    RecordingJob::Log log;
    SamplePreparationThread thread (nullptr, SamplePreparationThread::defaultQueueCapacity, 1);
    juce::ReferenceCountedObjectPtr<HoldingJob> blocker (new HoldingJob());
    thread.addJob (blocker.get(), false);
    juce::ReferenceCountedArray<AheadJob> jobs;
    for (int i = 0; i < 5; ++i)
        thread.addJob (jobs.add (new AheadJob (log, "j" + juce::String (i))), false);
    thread.startThread (juce::Thread::Priority::low);
    blocker->started.wait();

    ASSERT_TRUE (waitUntil ([&] { return jobs[0]->aheadStarted == 1 && jobs[1]->aheadStarted == 1; }));
    juce::Thread::sleep (200); // time for a helper that would take more
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ (jobs[i]->aheadStarted.load(), 0) << i;

    blocker->released.signal();
    ASSERT_TRUE (waitUntil ([&] { return thread.getNumQueuedJobs() == 0; }));
    const auto turns = log.get();
    EXPECT_EQ (withoutSuffix (turns), juce::StringArray ({ "j0", "j1", "j2", "j3", "j4" }));
    EXPECT_EQ (turns[0], "j0 ahead");
    EXPECT_EQ (turns[1], "j1 ahead");
}

TEST (PreparationHelpers, WithoutHelpersEveryJobDoesItsWorkInItsTurn)
{
    RecordingJob::Log log;
    SamplePreparationThread thread (nullptr, SamplePreparationThread::defaultQueueCapacity, 0);
    juce::ReferenceCountedObjectPtr<AheadJob> a (new AheadJob (log, "a")), b (new AheadJob (log, "b"));
    thread.addJob (a.get(), false);
    thread.addJob (b.get(), false);
    thread.startThread (juce::Thread::Priority::low);
    ASSERT_TRUE (waitUntil ([&] { return thread.getNumQueuedJobs() == 0; }));
    EXPECT_EQ (log.get(), juce::StringArray ({ "a in turn", "b in turn" }));
    EXPECT_EQ (a->aheadStarted.load() + b->aheadStarted.load(), 0);
}

TEST (PreparationHelpers, StoppingFinishesTheTurnInHandAndDropsTheRestUnrun)
{
    RecordingJob::Log log;
    juce::WaitableEvent gate;
    auto thread = std::make_unique<SamplePreparationThread> (nullptr, SamplePreparationThread::defaultQueueCapacity, 1);
    juce::ReferenceCountedObjectPtr<HoldingJob> holder (new HoldingJob());
    juce::ReferenceCountedObjectPtr<AheadJob> first (new AheadJob (log, "first", &gate));
    thread->addJob (holder.get(), false);
    thread->addJob (first.get(), false);
    thread->addJob (new RecordingJob (log, "second"), false);
    thread->startThread (juce::Thread::Priority::low);
    ASSERT_TRUE (waitUntil ([&] { return first->aheadStarted == 1; }));
    // The turn of the first job comes and waits for its helper, which waits at the gate.
    holder->released.signal();
    ASSERT_TRUE (waitUntil ([&] { return thread->getNumQueuedJobs() == 2; }));
    juce::Thread::sleep (100);

    std::atomic<bool> stopped { false };
    std::thread stopper ([&] {
        thread.reset();
        stopped = true;
    });
    juce::Thread::sleep (100);
    EXPECT_FALSE (stopped.load()); // the stop waits for the turn in hand
    gate.signal();
    stopper.join();

    EXPECT_EQ (log.get(), juce::StringArray ({ "first ahead" }));
    EXPECT_EQ (log.destroyed.load(), 1); // the second went with the queue, unrun
}
} // namespace preparation_helpers_test
