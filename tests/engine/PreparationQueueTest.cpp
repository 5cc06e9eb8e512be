#include "EngineTestSupport.h"

#include "controllable/lib/AudioThreadScope.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace sonivo::test;

namespace
{
bool waitUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

struct Progress
{
    int value;
    int maximum;
    bool operator== (const Progress& other) const { return value == other.value && maximum == other.maximum; }
};

Progress progressOf (SamplePreparationThread& thread)
{
    return { thread.progress.value.get(), thread.progress.maximum.get() };
}

std::ostream& operator<< (std::ostream& out, const Progress& p)
{
    return out << p.value << "/" << p.maximum;
}

class RecordingCallback : public SamplePreparationCallback
{
public:
    RecordingCallback (std::vector<int>& c, std::atomic<int>& d) : codes (c), deleted (d) {}
    ~RecordingCallback() override { ++deleted; }
    void jobFinished (PreparedSample::Ptr&, int resultCode) override { codes.push_back (resultCode); }

    std::vector<int>& codes;
    std::atomic<int>& deleted;
};

/** A message-thread listener, as the progress bar is: changes off the message thread go
    through the parameter type's FIFO. */
class IgnoringListener : public tvnControllableAPI::ParameterChangeListener
{
public:
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr&) override {}
};

/** A callback that is itself reference counted: the job must not delete it. */
class CountedCallback : public juce::ReferenceCountedObject, public SamplePreparationCallback
{
public:
    void jobFinished (PreparedSample::Ptr&, int) override { ++calls; }
    int calls = 0;
};

/** A job that runs for longer than a stop of the preparation thread used to wait for it before
    killing the thread (10 s): a load or render on a busy machine can take that long. */
class SlowPreparationJob : public SamplePreparationJob
{
public:
    int run (SamplePoolManager*) override
    {
        started.signal();
        juce::Thread::sleep (11000);
        finished = true;
        return 0;
    }
    int getProgressWeight() const override { return 1; }

    juce::WaitableEvent started;
    std::atomic<bool> finished { false };
};
} // namespace

TEST (PreparationQueue, FrontJobsRunInReverseOrderBeforeBackJobs)
{
    RecordingJob::Log log;
    SamplePreparationThread thread (nullptr);
    EXPECT_EQ (thread.getThreadName(), "SonivoSamplePreparer");
    thread.addJob (new RecordingJob (log, "back1"), false);
    thread.addJob (new RecordingJob (log, "front1"), true);
    thread.addJob (new RecordingJob (log, "back2"), false);
    thread.addJob (new RecordingJob (log, "front2"), true);
    thread.startThread (juce::Thread::Priority::low);
    ASSERT_TRUE (waitUntil ([&] { return log.get().size() == 4 && thread.getNumQueuedJobs() == 0; }));
    EXPECT_EQ (log.get(), juce::StringArray ({ "front2", "front1", "back1", "back2" }));
    // The last job leaves the queue a moment before the thread lets its reference go.
    waitUntil ([&] { return log.destroyed.load() == 4; });
    EXPECT_EQ (log.destroyed.load(), 4); // the queue's references were the last
}

TEST (PreparationQueue, JobsAddedWhileRenderingAudioKeepTheirOrderAmongTheOthers)
{
    // A thread rendering audio leaves its jobs in the mailbox; they enter the queue in the
    // order they were added, among jobs that other threads added meanwhile.
    struct Case
    {
        const char* name;
        bool rendering[4]; // back1, front1, back2, front2
    };
    const Case cases[] = {
        { "all rendering", { true, true, true, true } },
        { "front jobs rendering", { false, true, false, true } },
        { "back jobs rendering", { true, false, true, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingJob::Log log;
        SamplePreparationThread thread (nullptr);
        const char* names[] = { "back1", "front1", "back2", "front2" };
        for (int i = 0; i < 4; ++i)
        {
            std::optional<tvnControllableLib::AudioThreadScope> rendering;
            if (c.rendering[i])
                rendering.emplace();
            thread.addJob (new RecordingJob (log, names[i]), i % 2 == 1);
        }
        EXPECT_EQ (thread.getNumQueuedJobs(), 4);
        thread.startThread (juce::Thread::Priority::low);
        ASSERT_TRUE (waitUntil ([&] { return log.get().size() == 4 && thread.getNumQueuedJobs() == 0; }));
        EXPECT_EQ (log.get(), juce::StringArray ({ "front2", "front1", "back1", "back2" }));
        // The thread lets the last job go, and publishes the progress, after it left the queue.
        waitUntil ([&] { return log.destroyed.load() == 4 && progressOf (thread) == Progress { 1, 1 }; });
        EXPECT_EQ (log.destroyed.load(), 4);
        EXPECT_EQ (progressOf (thread), (Progress { 1, 1 }));
    }
}

TEST (PreparationQueue, AThreadRenderingAudioAddsAJobWhileAnotherHoldsTheQueue)
{
    // The clock is read with the queue's lock held: a clock that blocks keeps the lock taken.
    RecordingJob::Log log;
    SamplePreparationThread thread (nullptr);
    std::atomic<bool> insideClock { false }, releaseClock { false };
    thread.setClock ([&]
    {
        insideClock = true;
        while (! releaseClock.load())
            std::this_thread::yield();
        return juce::int64 (1'000'000);
    });
    SamplePreparationJob::Ptr queued (new RecordingJob (log, "queued"));
    queued->notBeforeMs = 0; // due at the test's clock
    std::thread holder ([&] { thread.getNextJob(); });
    ASSERT_TRUE (waitUntil ([&] { return insideClock.load(); }));

    std::atomic<bool> added { false };
    std::thread audio ([&]
    {
        const tvnControllableLib::AudioThreadScope rendering;
        thread.addJob (queued.get(), true);
        thread.addJob (queued.get(), true); // twice: queued once
        added = true;
    });
    EXPECT_TRUE (waitUntil ([&] { return added.load(); }, 2000)) << "the add waited for the queue's lock";
    releaseClock = true;
    holder.join();
    audio.join();

    EXPECT_EQ (thread.getNextJob(), queued);
    EXPECT_EQ (thread.getNumQueuedJobs(), 1);
    thread.jobDone (queued.get());
    EXPECT_EQ (thread.getNumQueuedJobs(), 0);
    EXPECT_EQ (queued->getReferenceCount(), 1); // only this test's: no reference leaked
}

TEST (PreparationQueue, ADelayedJobIsPassedOverUntilItsTime)
{
    RecordingJob::Log log;
    SamplePreparationThread thread (nullptr);
    juce::int64 now = 1'000'000;
    thread.setClock ([&] { return now; });

    SamplePreparationJob::Ptr delayed (new RecordingJob (log, "delayed"));
    delayed->notBeforeMs = now + 3000;
    SamplePreparationJob::Ptr behind (new RecordingJob (log, "behind"));
    behind->notBeforeMs = now - 1;
    thread.addJob (delayed.get(), false);
    thread.addJob (behind.get(), false);

    EXPECT_EQ (thread.getNextJob(), behind);
    thread.jobDone (behind.get());
    EXPECT_EQ (thread.getNextJob(), nullptr);
    now += 3000;
    EXPECT_EQ (thread.getNextJob(), nullptr); // strictly later than its time
    now += 1;
    EXPECT_EQ (thread.getNextJob(), delayed);
}

TEST (PreparationQueue, DestroyingTheThreadDropsQueuedJobsUnrun)
{
    RecordingJob::Log log;
    std::vector<int> codes;
    std::atomic<int> callbacksDeleted { 0 };
    {
        SamplePreparationThread thread (nullptr);
        auto* delayed = new RecordingJob (log, "delayed");
        delayed->notBeforeMs = SamplePreparationJob::currentTimeMs() + 3000;
        delayed->callback = new RecordingCallback (codes, callbacksDeleted);
        thread.addJob (delayed, false);
        thread.addJob (new RecordingJob (log, "behind"), false);
        thread.startThread (juce::Thread::Priority::low);
        ASSERT_TRUE (waitUntil ([&] { return thread.getNumQueuedJobs() == 1; }));
        EXPECT_EQ (log.get(), juce::StringArray ({ "behind" }));
        thread.stopThread (5000);
    }
    EXPECT_EQ (log.get(), juce::StringArray ({ "behind" }));
    EXPECT_EQ (log.destroyed.load(), 2);
    EXPECT_TRUE (codes.empty());
    EXPECT_EQ (callbacksDeleted.load(), 1); // the plain callback went with its job
}

TEST (PreparationQueue, ProgressCountsTheWeightDoneSinceTheQueueWasLastEmpty)
{
    RecordingJob::Log log;
    SamplePreparationThread thread (nullptr);
    SamplePreparationJob::Ptr first (new RecordingJob (log, "first", 20));
    SamplePreparationJob::Ptr second (new RecordingJob (log, "second", 300));
    SamplePreparationJob::Ptr free (new RecordingJob (log, "free", 0));

    const std::pair<std::function<void()>, Progress> steps[] = {
        { [] {}, { 1, 1 } },
        { [&] { thread.addJob (free.get(), false); }, { 1, 1 } },
        { [&] { thread.addJob (first.get(), false); }, { 1, 21 } },
        { [&] { thread.addJob (second.get(), false); }, { 1, 321 } },
        { [&] { thread.addJob (first.get(), true); }, { 1, 321 } }, // already queued: dropped
        { [&] { thread.jobDone (free.get()); }, { 1, 321 } },
        { [&] { thread.jobDone (first.get()); }, { 21, 321 } },
        { [&] { thread.jobDone (second.get()); }, { 1, 1 } },
    };
    int step = 0;
    for (const auto& [action, expected] : steps)
    {
        SCOPED_TRACE (step++);
        action();
        EXPECT_EQ (progressOf (thread), expected);
    }
    EXPECT_EQ (thread.getNumQueuedJobs(), 0);
}

TEST (PreparationQueue, TheSameJobTwiceIsQueuedOnce)
{
    RecordingJob::Log log;
    SamplePreparationThread thread (nullptr);
    thread.setClock ([] { return std::numeric_limits<juce::int64>::max(); });
    SamplePreparationJob::Ptr job (new RecordingJob (log, "once", 20));
    thread.addJob (job.get(), false);
    thread.addJob (job.get(), true);
    EXPECT_EQ (thread.getNumQueuedJobs(), 1);
    EXPECT_EQ (progressOf (thread), (Progress { 1, 21 }));

    // Still running counts as queued.
    EXPECT_EQ (thread.getNextJob(), job);
    thread.addJob (job.get(), false);
    EXPECT_EQ (thread.getNumQueuedJobs(), 1);
    thread.jobDone (job.get());
    EXPECT_EQ (thread.getNumQueuedJobs(), 0);
}

TEST (PreparationQueue, FailedAndThrowingJobsReachTheirCallbacksAndTheThreadGoesOn)
{
    RecordingJob::Log log;
    std::vector<int> codes;
    std::atomic<int> callbacksDeleted { 0 };
    juce::ReferenceCountedObjectPtr<CountedCallback> counted (new CountedCallback());
    {
        SamplePreparationThread thread (nullptr);
        auto* failing = new RecordingJob (log, "failing", 20, 7);
        failing->callback = new RecordingCallback (codes, callbacksDeleted);
        auto* throwing = new RecordingJob (log, "throwing", 20, 0, true);
        throwing->callback = new RecordingCallback (codes, callbacksDeleted);
        auto* after = new RecordingJob (log, "after", 20, 0);
        after->callback = counted.get();
        thread.addJob (failing, false);
        thread.addJob (throwing, false);
        thread.addJob (after, false);
        thread.startThread();
        ASSERT_TRUE (waitUntil ([&] { return thread.getNumQueuedJobs() == 0; }));
        thread.stopThread (5000);
    }
    EXPECT_EQ (log.get(), juce::StringArray ({ "failing", "throwing", "after" }));
    EXPECT_EQ (codes, (std::vector<int> { 7, SamplePreparationJob::threwException }));
    EXPECT_EQ (callbacksDeleted.load(), 2);
    EXPECT_EQ (counted->calls, 1);
    EXPECT_EQ (counted->getReferenceCount(), 1); // not deleted by its job
}

TEST (PreparationQueue, AddingFromTheAudioThreadAllocatesNothing)
{
    RecordingJob::Log log;
    SamplePreparationThread thread (nullptr, 256);
    IgnoringListener onMessageThread;
    thread.progress.def->addListener (&onMessageThread, false);
    std::vector<SamplePreparationJob::Ptr> jobs;
    for (int i = 0; i < 200; ++i)
        jobs.push_back (new RecordingJob (log, juce::String (i), 1));

    std::size_t allocations = 1;
    std::thread audio ([&] {
        AllocationCounter counter;
        for (int i = 0; i < (int) jobs.size(); ++i)
            thread.addJob (jobs[(size_t) i].get(), i % 2 == 0);
        allocations = counter.count();
    });
    audio.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (thread.getNumQueuedJobs(), 200);
    EXPECT_EQ (progressOf (thread), (Progress { 1, 201 }));

    // Emptying and refilling keeps the reserve.
    while (auto job = thread.getNextJob())
        thread.jobDone (job.get());
    std::thread again ([&] {
        AllocationCounter counter;
        for (auto& job : jobs)
            thread.addJob (job.get(), true);
        allocations = counter.count();
    });
    again.join();
    EXPECT_EQ (allocations, 0u);
    thread.progress.def->removeListener (&onMessageThread, false);
    tvnControllableLib::ParameterTypeInt::instance->resetChangeFifo();
}

// A thread killed by force dies inside whatever its job holds; here the job's catch-all took the
// kill's unwinding and the process aborted ("exception not rethrown"), as a plug-in host did
// when it closed an instance whose preparation thread was busy on a loaded machine.
TEST (PreparationQueue, StoppingWaitsForASlowRunningJobToEndInsteadOfKillingTheThread)
{
    SamplePreparationJob::Ptr held (new SlowPreparationJob);
    auto& job = static_cast<SlowPreparationJob&> (*held);
    auto thread = std::make_unique<SamplePreparationThread> (nullptr);
    thread->addJob (held.get(), false);
    thread->startThread (juce::Thread::Priority::low);
    ASSERT_TRUE (job.started.wait (60000));

    thread.reset(); // stops the thread
    EXPECT_TRUE (job.finished);
    EXPECT_EQ (job.resultCode, 0);
    EXPECT_EQ (held->getReferenceCount(), 1); // the queue let go of it
}
