// Calling a parameter's listeners while other threads change the set. The audio thread calls
// the direct listeners of every parameter it changes (host automation among them), so the walk
// must never wait for a thread that is adding or removing a listener, and must never call a
// listener whose removal has returned.

#include "controllable/lib/ChangeListenerList.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ThreadSanitizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace tvnControllableLib;
using tvnControllableAPI::Parameter;
using sonivo::test::LockHolder;
using sonivo::test::makeParameter;

namespace
{
struct CountingListener : public tvnControllableAPI::ParameterChangeListener
{
    void parameterChanged (const Parameter::Ptr&) override
    {
        if (removed.load())
            callsAfterRemoval.fetch_add (1);
        calls.fetch_add (1);
    }

    std::atomic<int> calls { 0 };
    std::atomic<bool> removed { false };
    std::atomic<int> callsAfterRemoval { 0 };
};

/** A listener list of its own for a parameter, with listeners that stay throughout. */
class ListenerWalk : public ::testing::Test
{
protected:
    ListenerWalk()
    {
        for (auto& listener : staying)
            list.add (&listener);
    }

    const ParameterTypeInt::Ptr type { new ParameterTypeInt() };
    const Parameter::Ptr parameter { makeParameter (*type, "p") };
    ChangeListenerList list { *parameter };
    CountingListener staying[3];
};
} // namespace

TEST_F (ListenerWalk, CallsEveryListenerWithoutWaitingForAWriterOrAllocating)
{
    const LockHolder writer (list.getWritersLock());
    ASSERT_TRUE (writer.held.load());
    std::size_t allocations = 1;
    bool returnedWhileHeld = false;
    std::thread audio ([&] {
        list.callListeners (parameter.get()); // the first call may set up thread-local state
        sonivo::test::AllocationCounter counter;
        for (int i = 1; i < 100; ++i)
            list.callListeners (parameter.get());
        allocations = counter.count();
        returnedWhileHeld = writer.held.load();
    });
    audio.join();

    EXPECT_TRUE (returnedWhileHeld) << "the walk waited for the writers' lock";
    EXPECT_EQ (allocations, 0u);
    for (auto& listener : staying)
        EXPECT_EQ (listener.calls.load(), 100);
}

TEST_F (ListenerWalk, AListenerWhoseRemovalReturnedIsNeverCalledWhileOthersComeAndGo)
{
    // Two threads walk the set again and again; another keeps adding listeners and removing
    // them, marking each as removed once its removal returns (where its owner could destroy
    // it). Listeners that stay throughout hear every walk. The sanitizer sees the threads'
    // orderings in fewer rounds, which cost it far more.
    constexpr int rounds = sonivo::test::underThreadSanitizer ? 2000 : 20000;
    std::vector<std::unique_ptr<CountingListener>> comers;
    for (int i = 0; i < rounds; ++i)
        comers.push_back (std::make_unique<CountingListener>());

    std::atomic<bool> writing { true };
    std::atomic<int> walks { 0 };
    const auto walk = [&] {
        while (writing.load())
        {
            list.callListeners (parameter.get());
            walks.fetch_add (1);
        }
    };
    std::thread walkers[] = { std::thread (walk), std::thread (walk) };
    for (int i = 0; i < rounds; ++i)
    {
        list.add (comers[(size_t) i].get());
        if (i > 0)
        {
            list.remove (comers[(size_t) i - 1].get());
            comers[(size_t) i - 1]->removed = true;
        }
        std::this_thread::yield();
    }
    list.remove (comers.back().get());
    comers.back()->removed = true;
    writing = false;
    for (auto& walker : walkers)
        walker.join();

    int heard = 0;
    for (const auto& comer : comers)
    {
        EXPECT_EQ (comer->callsAfterRemoval.load(), 0);
        heard += comer->calls.load() > 0 ? 1 : 0;
    }
    EXPECT_GT (heard, 0) << "the walks never met a listener that came and went";
    for (auto& listener : staying)
        EXPECT_EQ (listener.calls.load(), walks.load());
    for (auto& listener : staying)
        list.remove (&listener);
    EXPECT_TRUE (list.isEmpty());
}
