/*
 * Pins down on which thread a parameter's listeners are called, and how often. A listener added
 * with true is called inside the setter, on the thread that makes the change. One added with false
 * is called on the message thread: through a posted message if the change was made there,
 * otherwise through the FIFO of the parameter's type, which a timer empties between
 * startAsyncUpdates and stopAsyncUpdates. Changes of one parameter that wait together are merged
 * into one call. Nothing reaches the second kind of listener until a test pumps messages, so the
 * tests can count, cancel or destroy what is still waiting.
 */
#include "controllable/lib/AudioThreadScope.h"
#include "controllable/lib/LockFreeParameterFifo.h"
#include "controllable/lib/MessageThreadCheck.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

using namespace tvnControllableLib;
using sonivo::test::makeParameter;
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;
using sonivo::test::RecordingListener;
using sonivo::test::ScopedAsyncUpdates;

namespace
{
// Joins before it returns, so the checks that follow may read what the work wrote without further
// locking. The calling thread is blocked meanwhile and pumps no messages, so the timer cannot take
// entries out of the FIFO before a test has counted them.
void onWorkerThread (const std::function<void()>& work)
{
    std::thread worker (work);
    worker.join();
}

/** Parameters of a fresh int type, so that each test has a FIFO and a timer of its own. */
class ChangeNotification : public ::testing::Test
{
protected:
    const ParameterTypeInt::Ptr type { new ParameterTypeInt() };
    // The tests add this one with true and the next with false, and pass the same flag again to
    // remove it.
    RecordingListener direct;
    RecordingListener onMessageThread;
};
} // namespace

TEST_F (ChangeNotification, OnTheMessageThreadDirectListenersHearAtOnceAndOthersOncePerDispatch)
{
    auto parameter = makeParameter (*type, "p");
    parameter->addListener (&direct, true);
    parameter->addListener (&onMessageThread, false);

    for (int i = 1; i <= 3; ++i)
        parameter->getValue()->setAsInt (i);
    // All three calls were made inside the setter. The other listener has heard nothing because no
    // message has been dispatched yet.
    EXPECT_EQ (direct.count(), 3);
    EXPECT_EQ (onMessageThread.count(), 0);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return onMessageThread.count() > 0; }));
    // The wait above ends at the first call. Pumping on gives a surplus second call the time to
    // arrive, so the count of 1 shows that three changes were merged.
    pumpMessagesFor (50);
    EXPECT_EQ (onMessageThread.count(), 1);
    EXPECT_EQ (onMessageThread.receivedThreads(), std::set<std::thread::id> { std::this_thread::get_id() });
    EXPECT_EQ (type->getNumQueuedChanges(), 0); // nothing goes through the FIFO

    parameter->getValue()->setAsInt (7); // a later change posts again
    ASSERT_TRUE (pumpMessagesUntil ([&] { return onMessageThread.count() == 2; }));

    parameter->removeListener (&direct, true);
    parameter->removeListener (&onMessageThread, false);
}

TEST_F (ChangeNotification, OffTheMessageThreadChangesGoThroughTheFifoAndTheTimer)
{
    auto parameter = makeParameter (*type, "p");
    parameter->addListener (&direct, true);
    parameter->addListener (&onMessageThread, false);
    ScopedAsyncUpdates updates (*type);

    // Recorded on the worker itself, to prove that the direct listener ran there and was not
    // handed over to the message thread.
    std::thread::id workerId;
    onWorkerThread ([&]
    {
        workerId = std::this_thread::get_id();
        parameter->getValue()->setAsInt (1);
        parameter->getValue()->setAsInt (2);
    });
    EXPECT_EQ (direct.count(), 2);
    EXPECT_EQ (direct.receivedThreads(), std::set<std::thread::id> { workerId });
    EXPECT_EQ (type->getNumQueuedChanges(), 2); // the timer only runs while messages are pumped
    EXPECT_EQ (onMessageThread.count(), 0);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return onMessageThread.count() > 0; }));
    // Leaves time for further timer ticks: the two queued entries name the same parameter and must
    // give one call, not one each.
    pumpMessagesFor (60);
    EXPECT_EQ (onMessageThread.count(), 1);
    EXPECT_EQ (onMessageThread.receivedThreads(), std::set<std::thread::id> { std::this_thread::get_id() });
    EXPECT_EQ (type->getNumQueuedChanges(), 0);
    EXPECT_EQ (direct.count(), 2); // delivery skips the direct listeners

    parameter->removeListener (&direct, true);
    parameter->removeListener (&onMessageThread, false);
}

TEST_F (ChangeNotification, InsideAThreadCheckScopeEachThreadKeepsItsRoute)
{
    // A change on the message thread posts (nothing queued); a worker's goes through the FIFO;
    // inside one or two nested scopes neither may take the other's route.
    struct Case
    {
        const char* name;
        bool onWorker;
        // 0 opens neither scope, 1 only the outer one, 2 both.
        int scopes;
        bool renderingAudio; // inside an AudioThreadScope: answered without asking JUCE
        // By how much the FIFO's count must grow through the one change of the case.
        int queued;
    };
    const Case cases[] = {
        { "message thread, no scope", false, 0, false, 0 },
        { "message thread, one scope", false, 1, false, 0 },
        { "message thread, nested scopes", false, 2, false, 0 },
        { "message thread rendering, no scope", false, 0, true, 0 },
        { "message thread rendering, nested scopes", false, 2, true, 0 },
        { "worker, no scope", true, 0, false, 1 },
        { "worker, one scope", true, 1, false, 1 },
        { "worker, nested scopes", true, 2, false, 1 },
        { "worker rendering, no scope", true, 0, true, 1 },
        { "worker rendering, nested scopes", true, 2, true, 1 },
    };
    ASSERT_TRUE (isMessageThread()); // JUCE confirms this thread before anything renders
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto parameter = makeParameter (*type, "p");
        parameter->addListener (&onMessageThread, false);
        const int queuedBefore = type->getNumQueuedChanges(); // cancelled entries still count
        auto change = [&]
        {
            // Held in an optional so that the scope opens only in the cases that ask for it, yet
            // lasts to the end of the lambda. Being declared first, it also closes last, after the
            // thread check scopes.
            std::optional<AudioThreadScope> rendering;
            if (c.renderingAudio)
                rendering.emplace();
            std::optional<ScopedMessageThreadCheck> outer, inner;
            if (c.scopes > 0)
                outer.emplace();
            if (c.scopes > 1)
                inner.emplace();
            EXPECT_EQ (isMessageThread(), ! c.onWorker);
            parameter->getValue()->setAsInt (3);
            // Closes the inner scope early. In the cases with fewer than two scopes it is empty,
            // the reset does nothing, and the check below simply asks again.
            inner.reset();
            EXPECT_EQ (isMessageThread(), ! c.onWorker); // the outer scope still holds
        };
        if (c.onWorker)
            onWorkerThread (change);
        else
            change();
        // Compared as a difference because earlier worker cases leave cancelled entries behind:
        // with one of them still counted, the next worker case goes from 1 to 2 and the result is
        // again 1.
        EXPECT_EQ (type->getNumQueuedChanges() - queuedBefore, c.queued);
        parameter->removeListener (&onMessageThread, false);
        // Cancels the entry a worker case has queued, as its parameter goes away at the end of
        // this round.
        type->resetChangeFifo();
    }
}

// An answer that was right inside a scope must not outlive it: the same thread asks before and
// after it takes over the message thread's role, and the second answer has to be the new one.
TEST_F (ChangeNotification, AThreadMadeTheMessageThreadAfterItsScopeClosedIsToldSo)
{
    // Both start at the opposite of what is expected, so the checks fail if the worker never sets
    // them.
    bool insideScope = true, afterTakingOver = false;
    onWorkerThread ([&]
    {
        {
            const ScopedMessageThreadCheck check;
            insideScope = isMessageThread();
        }
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        afterTakingOver = isMessageThread();
    });
    // Hands the role back to the test's own thread. The worker has already ended, and without this
    // the last check here and the later tests that pump messages would run on a thread that no
    // longer counts as the message thread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    EXPECT_FALSE (insideScope);
    EXPECT_TRUE (afterTakingOver);
    EXPECT_TRUE (isMessageThread());
}

TEST_F (ChangeNotification, AChangeOffTheMessageThreadAllocatesNothing)
{
    auto parameter = makeParameter (*type, "p");
    parameter->addListener (&onMessageThread, false);

    // Starts at 1 so that the check for 0 cannot pass unless the worker has stored its count.
    std::size_t allocations = 1;
    onWorkerThread ([&]
    {
        parameter->getValue()->setAsInt (1); // the first call may set up thread-local state
        sonivo::test::AllocationCounter counter;
        for (int i = 2; i < 100; ++i)
            parameter->getValue()->setAsInt (i);
        allocations = counter.count();
    });
    EXPECT_EQ (allocations, 0u);
    // One change before counting began and 98 in the loop, values 2 to 99. No timer was started,
    // so all of them are still queued.
    EXPECT_EQ (type->getNumQueuedChanges(), 99);
    parameter->removeListener (&onMessageThread, false);
}

TEST_F (ChangeNotification, AWorkerChangeOfAParameterWithoutListenersQueuesNothing)
{
    auto parameter = makeParameter (*type, "p");
    onWorkerThread ([&] { parameter->getValue()->setAsInt (5); });
    EXPECT_EQ (type->getNumQueuedChanges(), 0);
    // Only the notification is left out; the value itself is stored as usual.
    EXPECT_EQ (parameter->getValue()->getAsInt(), 5);
}

TEST_F (ChangeNotification, AWorkerChangeIsQueuedOnlyWhileAMessageThreadListenerListens)
{
    auto parameter = makeParameter (*type, "p");
    parameter->addListener (&direct, true);
    onWorkerThread ([&] { parameter->getValue()->setAsInt (1); });
    EXPECT_EQ (direct.count(), 1);
    // A direct listener has been served once the setter returns, so it gives no reason to queue an
    // entry.
    EXPECT_EQ (type->getNumQueuedChanges(), 0);

    parameter->addListener (&onMessageThread, false);
    onWorkerThread ([&] { parameter->getValue()->setAsInt (2); });
    EXPECT_EQ (direct.count(), 2);
    EXPECT_EQ (type->getNumQueuedChanges(), 1);

    parameter->removeListener (&onMessageThread, false);
    onWorkerThread ([&] { parameter->getValue()->setAsInt (3); });
    EXPECT_EQ (direct.count(), 3);
    // Still the entry of the second change. Removing the listener did not take it out of the
    // count, and the third change added none.
    EXPECT_EQ (type->getNumQueuedChanges(), 1);

    parameter->removeListener (&direct, true);
    // Nothing was pumped, so that entry is still waiting when the test ends; it is cancelled while
    // its parameter is alive.
    type->resetChangeFifo();
}

TEST_F (ChangeNotification, AFullFifoDropsChangesWithAnOverrunLineEach)
{
    // A thread rendering audio must not write to the stream (it can wait on its reader): its
    // lines are written by the message thread's next ticks instead, the same lines in all.
    struct Case
    {
        const char* what;
        bool renderingAudio;
    };
    for (const auto& c : { Case { "worker thread", false }, Case { "thread rendering audio", true } })
    {
        SCOPED_TRACE (c.what);
        // A type for each case brings an empty FIFO, so the second case does not start with the
        // entries and owed lines of the first.
        const ParameterTypeInt::Ptr ownType { new ParameterTypeInt() };
        RecordingListener listener;
        auto parameter = makeParameter (*ownType, "p");
        parameter->addListener (&listener, false);

        std::string atChange;
        {
            sonivo::test::StderrCapture capture;
            onWorkerThread ([&]
            {
                std::optional<AudioThreadScope> audio;
                // Opened on the worker, around the changes, because it is the writing thread that
                // must be seen as rendering audio.
                if (c.renderingAudio)
                    audio.emplace();
                for (int i = 1; i <= 70000; ++i)
                    parameter->getValue()->setAsInt (i);
            });
            atChange = capture.text();
        }
        // The FIFO is full one entry short of its 65536 cells. Of 70000 changes 65535 get in and
        // 4465 are dropped.
        EXPECT_EQ (ownType->getNumQueuedChanges(), 65535);

        std::string expected;
        for (int i = 0; i < 70000 - 65535; ++i)
            expected += "overrun in LockFreeParameterFifo, freespace is 0/65536\n";
        // The ordinary worker has written its 4465 lines by now and owes none; the rendering
        // thread has written none and owes them all.
        EXPECT_EQ (ownType->getNumOwedOverrunLines(), c.renderingAudio ? 70000 - 65535 : 0);

        std::string atTicks;
        {
            sonivo::test::StderrCapture capture;
            // The timer is started only inside the second capture, so lines written by the ticks
            // cannot be mistaken for lines written during the changes.
            ScopedAsyncUpdates updates (*ownType);
            // Waits for both signs, since the listener may be called while some of the owed lines
            // are still to be written.
            ASSERT_TRUE (pumpMessagesUntil ([&]
                                            { return listener.count() > 0 && ownType->getNumOwedOverrunLines() == 0; }));
            pumpMessagesFor (60);
            atTicks = capture.text();
        }
        const std::string& written = c.renderingAudio ? atTicks : atChange;
        // The texts are 4465 lines of 55 characters, 245,575 bytes. The size is compared on its
        // own and the content through a plain bool, so that a mismatch does not print both texts
        // in full.
        EXPECT_EQ (written.size(), expected.size());
        EXPECT_TRUE (written == expected);
        EXPECT_EQ ((c.renderingAudio ? atChange : atTicks), "");
        // The queued entries all name the same parameter, so 65535 of them still make a single
        // call.
        EXPECT_EQ (listener.count(), 1);
        EXPECT_EQ (ownType->getNumQueuedChanges(), 0);
        parameter->removeListener (&listener, false);
    }
}

TEST (ChangeFifo, WritersOnSeveralThreadsAtOnceLoseNothingAndKeepEachWritersOrder)
{
    // Writers claim cells without a lock: every entry must arrive once, in its writer's order,
    // while the reader takes them at the same time. The pointers are never followed, so the
    // addresses of a byte array serve as distinct parameters.
    constexpr int writers = 4, perWriter = 40000;
    // One byte for each push, so that an address tells who pushed it and when. Writer 2 pushes its
    // entry 5 as element 2 * 40000 + 5 = 80005, and the reader gets back 80005 / 40000 = 2 and
    // 80005 % 40000 = 5.
    std::vector<char> identities ((size_t) (writers * perWriter));
    auto* fifo = new LockFreeParameterFifo(); // 1 MiB of cells: not on the stack
    std::atomic<int> started { 0 };
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w]
        {
            // A starting gate: each writer reports in and spins until all four have, so that they
            // really compete for cells instead of running one after another.
            ++started;
            while (started.load() < writers) {}
            for (int i = 0; i < perWriter; ++i)
            {
                // Stay well below a full ring: an overrun drops entries by design.
                while (fifo->getNumQueued() > LockFreeParameterFifo::capacity / 2)
                    std::this_thread::yield();
                // Looking at the count and pushing are two steps, so several writers can pass the
                // check together. That takes the count only a few entries beyond half, still far
                // from an overrun.
                fifo->push (reinterpret_cast<tvnControllableAPI::Parameter*> (&identities[(size_t) (w * perWriter + i)]));
            }
        });

    std::vector<int> nextOfWriter (writers, 0);
    int received = 0, outOfOrder = 0, unknown = 0;
    // Without a time limit a single lost entry would keep this loop waiting for ever; with it, the
    // count check below fails instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (received < writers * perWriter && std::chrono::steady_clock::now() < deadline)
    {
        tvnControllableAPI::Parameter* entry = nullptr;
        if (! fifo->pop (entry))
        {
            // An empty FIFO is normal here, when the reader is faster than the writers.
            std::this_thread::yield();
            continue;
        }
        ++received;
        const auto index = reinterpret_cast<char*> (entry) - identities.data();
        // Sorts out null and foreign addresses before the index is used to pick an element of
        // nextOfWriter.
        if (entry == nullptr || index < 0 || index >= (std::ptrdiff_t) identities.size())
        {
            ++unknown;
            continue;
        }
        const int w = (int) index / perWriter, i = (int) index % perWriter;
        if (i != nextOfWriter[(size_t) w])
            ++outOfOrder;
        // Continues from the entry received, not from the one expected, so a gap is counted once:
        // after 0, 1, 3, 4 only the 3 is out of order.
        nextOfWriter[(size_t) w] = i + 1;
    }
    // The writers use the FIFO and the byte array through references and a pointer, so they must
    // have ended before either goes away.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (received, writers * perWriter);
    EXPECT_EQ (unknown, 0);
    EXPECT_EQ (outOfOrder, 0);
    for (int w = 0; w < writers; ++w)
        EXPECT_EQ (nextOfWriter[(size_t) w], perWriter) << "writer " << w;
    tvnControllableAPI::Parameter* extra = nullptr;
    // The loop stops at 160000 entries, so one delivered twice would leave another over, to be
    // found here.
    EXPECT_FALSE (fifo->pop (extra));
    EXPECT_EQ (fifo->getNumQueued(), 0);
    delete fifo;
}

TEST_F (ChangeNotification, AParameterDestroyedWhileQueuedIsSkipped)
{
    // The sentinel proves that delivery has taken place. Without it, a timer that never ran would
    // pass the check that the destroyed parameter's listener heard nothing.
    RecordingListener sentinelListener;
    auto doomed = makeParameter (*type, "doomed");
    auto sentinel = makeParameter (*type, "sentinel");
    doomed->addListener (&onMessageThread, false);
    sentinel->addListener (&sentinelListener, false);

    onWorkerThread ([&]
    {
        doomed->getValue()->setAsInt (1);
        sentinel->getValue()->setAsInt (1);
        // Queued behind the sentinel's entry, so that a dead entry lies on either side of a live
        // one: the first must not stop the delivery and the last must not be followed.
        doomed->getValue()->setAsInt (2);
    });
    EXPECT_EQ (type->getNumQueuedChanges(), 3);
    doomed = nullptr; // destroyed with its listener still registered and two entries queued

    ScopedAsyncUpdates updates (*type);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sentinelListener.count() > 0; }));
    // The sentinel may have been heard before the last entry is taken out, so the delivery gets
    // time to finish.
    pumpMessagesFor (60);
    EXPECT_EQ (onMessageThread.count(), 0);
    EXPECT_EQ (sentinelListener.receivedNames(), std::vector<juce::String> { "sentinel" });
    sentinel->removeListener (&sentinelListener, false);
}

TEST_F (ChangeNotification, ForgettingAParameterCancelsOnlyItsOwnQueuedEntries)
{
    RecordingListener otherListener;
    auto forgotten = makeParameter (*type, "forgotten");
    auto other = makeParameter (*type, "other");
    forgotten->addListener (&onMessageThread, false);
    other->addListener (&otherListener, false);

    onWorkerThread ([&]
    {
        forgotten->getValue()->setAsInt (1);
        other->getValue()->setAsInt (1);
        forgotten->getValue()->setAsInt (2);
    });
    // Unlike in the test before, the parameter lives on with its listener still added, so silence
    // can only come from the cancelled entries. The entry of the other parameter lies between them
    // and has to survive.
    type->forgetChangedParameter (forgotten.get());

    ScopedAsyncUpdates updates (*type);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return otherListener.count() > 0; }));
    pumpMessagesFor (60);
    EXPECT_EQ (onMessageThread.count(), 0);
    EXPECT_EQ (otherListener.count(), 1);
    forgotten->removeListener (&onMessageThread, false);
    other->removeListener (&otherListener, false);
}

TEST_F (ChangeNotification, AParameterDestroyedWithAMessagePendingIsNotReported)
{
    auto parameter = makeParameter (*type, "p");
    parameter->addListener (&onMessageThread, false);
    // Made on the message thread, so this change waits as a posted message and not in the FIFO.
    parameter->getValue()->setAsInt (1);
    parameter = nullptr;
    // There is no event to wait for, as the expected result is silence; a fixed time gives the
    // pending message its chance to be dispatched.
    pumpMessagesFor (50);
    EXPECT_EQ (onMessageThread.count(), 0);
}

// The entry pushed after the reset has two uses: it shows that the FIFO still works, and its
// arrival proves that the delivery got past the cancelled one.
TEST_F (ChangeNotification, ResettingTheFifoCancelsEverythingQueued)
{
    RecordingListener laterListener;
    auto early = makeParameter (*type, "early");
    auto later = makeParameter (*type, "later");
    early->addListener (&onMessageThread, false);
    later->addListener (&laterListener, false);

    onWorkerThread ([&] { early->getValue()->setAsInt (1); });
    type->resetChangeFifo();
    onWorkerThread ([&] { later->getValue()->setAsInt (1); });

    ScopedAsyncUpdates updates (*type);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return laterListener.count() > 0; }));
    pumpMessagesFor (60);
    EXPECT_EQ (onMessageThread.count(), 0);
    early->removeListener (&onMessageThread, false);
    later->removeListener (&laterListener, false);
}

// Starts and stops are counted, not switched: two starts and one stop leave the timer running, and
// only the second stop ends it. Each start therefore needs one stop of its own.
TEST_F (ChangeNotification, UpdateTimersRunWhileAnyUserHasStartedThem)
{
    auto parameter = makeParameter (*type, "p");
    parameter->addListener (&onMessageThread, false);
    auto changeOnWorker = [&] (int value) { onWorkerThread ([&] { parameter->getValue()->setAsInt (value); }); };

    type->startAsyncUpdates(); // first instance
    type->startAsyncUpdates(); // second instance
    type->stopAsyncUpdates();  // one instance goes: the timer keeps running
    changeOnWorker (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return onMessageThread.count() == 1; }));

    type->stopAsyncUpdates(); // the last one goes: changes wait in the FIFO
    changeOnWorker (2);
    // Long enough for several ticks if the timer were still running; the entry must stay queued
    // all the same.
    pumpMessagesFor (100);
    EXPECT_EQ (onMessageThread.count(), 1);
    EXPECT_EQ (type->getNumQueuedChanges(), 1);

    type->startAsyncUpdates(); // a new instance delivers what waited
    ASSERT_TRUE (pumpMessagesUntil ([&] { return onMessageThread.count() == 2; }));
    type->stopAsyncUpdates();
    parameter->removeListener (&onMessageThread, false);
}

TEST_F (ChangeNotification, EveryListenerOfASetIsCalledEvenWhenOneRemovesItselfDuringTheCall)
{
    auto parameter = makeParameter (*type, "p");

    struct SelfRemoving : public tvnControllableAPI::ParameterChangeListener
    {
        void parameterChanged (const tvnControllableAPI::Parameter::Ptr& p) override
        {
            ++calls;
            // Changes the set while the setter is still walking through it, the case in which a
            // careless walk would skip a neighbour or use an element that is gone.
            p->removeListener (this, true);
        }
        int calls = 0;
    };
    SelfRemoving listeners[4];
    RecordingListener recorders[3];
    for (auto& l : listeners)
        parameter->addListener (&l, true);
    for (auto& r : recorders)
        parameter->addListener (&r, true);

    // The first change reaches all seven listeners, and four of them remove themselves. The second
    // reaches the three recorders only, which gives 1 call for each of the four and 2 for each
    // recorder.
    parameter->getValue()->setAsInt (1);
    parameter->getValue()->setAsInt (2);

    // The calling order follows addresses, so only who was called is checked, not in which order.
    for (auto& l : listeners)
        EXPECT_EQ (l.calls, 1);
    for (auto& r : recorders)
    {
        EXPECT_EQ (r.count(), 2);
        parameter->removeListener (&r, true);
    }
    // True only if the four removals made during the walk took effect, since only the recorders
    // are removed by the loop above.
    EXPECT_FALSE (parameter->hasListeners());
}

TEST_F (ChangeNotification, ListenersChangingTheSetDuringTheWalkNeitherRepeatNorSkipAnyone)
{
    struct Hook : public tvnControllableAPI::ParameterChangeListener
    {
        void parameterChanged (const tvnControllableAPI::Parameter::Ptr&) override
        {
            ++calls;
            // Only one hook of a case gets an action; calling an empty std::function would throw.
            if (action)
                action();
        }
        std::function<void()> action;
        int calls = 0;
    };

    // Elements of one array lie in ascending address order, and the set is walked from the
    // highest address down.
    struct Case
    {
        const char* name;
        bool lowestRegistered;  // hooks[0] in the set before the change
        bool highestAddsLowest; // else it removes it
        // Indexed like hooks, so the last number belongs to the highest address, which is called
        // first.
        int expectedCalls[3];
    };
    // The walk goes hooks[2], hooks[1], hooks[0]. In the first case hooks[2] removes hooks[0]
    // before its turn, so it is never called. In the second, hooks[2] adds hooks[0] below the
    // current position, so the same walk still reaches it. In neither case may hooks[2] or
    // hooks[1] be called twice.
    const Case cases[] = {
        { "removing a lower listener", true, false, { 0, 1, 1 } },
        { "adding a lower listener", false, true, { 1, 1, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto parameter = makeParameter (*type, "p");
        Hook hooks[3];
        hooks[2].action = [&, c] { c.highestAddsLowest ? parameter->addListener (&hooks[0], true)
                                                         : parameter->removeListener (&hooks[0], true); };
        // Leaves hooks[0] out when the case is about adding it during the walk.
        for (int i = c.lowestRegistered ? 0 : 1; i < 3; ++i)
            parameter->addListener (&hooks[i], true);

        parameter->getValue()->setAsInt (1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (hooks[i].calls, c.expectedCalls[i]) << "hook " << i;
        // The hooks are declared after the parameter and so destroyed before it; they have to be
        // removed first. In the first case hooks[0] is already out of the set, so this also relies
        // on removing an absent listener being harmless.
        for (auto& hook : hooks)
            parameter->removeListener (&hook, true);
    }
}
