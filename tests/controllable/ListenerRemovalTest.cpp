// Removing a listener while another thread is calling it. The walk over a listener set calls
// each listener with the set's mutex released, so a removal on another thread can meet a call
// already under way; the removal must not return before that call has, or the caller would
// destroy the listener under it.

#include "controllable/lib/ParameterTypeInt.h"
#include "tests/controllable/ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace tvnControllableLib;
using tvnControllableAPI::Parameter;
using sonivo::test::makeParameter;

namespace
{
using Clock = std::chrono::steady_clock;

/** Waits for the flag, giving up after the time-out; returns the flag's last value. */
bool waitFor (const std::atomic<bool>& flag, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (! flag.load())
    {
        if (Clock::now() >= deadline)
            return flag.load();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Holds its call until released, so that a removal can be made while the call is under way. */
struct HeldListener : public tvnControllableAPI::ParameterChangeListener
{
    void parameterChanged (const Parameter::Ptr&) override
    {
        entered = true;
        while (! released.load())
            std::this_thread::yield();
        removalReturnedDuringCall = removalReturned.load();
    }

    std::atomic<bool> entered { false };
    std::atomic<bool> released { false };
    std::atomic<bool> removalReturned { false };
    std::atomic<bool> removalReturnedDuringCall { false };
};
} // namespace

TEST (ListenerRemoval, RemovingAListenerOnOneThreadWaitsForItsCallOnAnotherToReturn)
{
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    auto parameter = makeParameter (*type, "p");
    HeldListener listener;
    parameter->addListener (&listener, true);

    std::thread writer ([&] { parameter->getValue()->setAsInt (1); });
    if (! waitFor (listener.entered, std::chrono::seconds (10)))
    {
        listener.released = true;
        writer.join();
        FAIL() << "the change never reached the listener";
    }

    std::thread remover ([&]
    {
        parameter->removeListener (&listener, true);
        listener.removalReturned = true;
    });
    // However long the call lasts, the removal stays inside it: the listener is still in use.
    EXPECT_FALSE (waitFor (listener.removalReturned, std::chrono::milliseconds (200)))
        << "the removal returned while the listener was still being called";

    listener.released = true;
    writer.join();
    remover.join();
    EXPECT_FALSE (listener.removalReturnedDuringCall.load());
    EXPECT_TRUE (listener.removalReturned.load());
    EXPECT_FALSE (parameter->hasListeners());
}

TEST (ListenerRemoval, ListenersRemovingThemselvesDuringCallsOnTwoThreadsBothReturn)
{
    // Each thread removes the listener from inside its own call, while the other thread is
    // also inside a call of it: waiting for the other's call there would never end.
    struct MeetingListener : public tvnControllableAPI::ParameterChangeListener
    {
        void parameterChanged (const Parameter::Ptr& parameter) override
        {
            ++inside;
            const auto deadline = Clock::now() + std::chrono::seconds (10);
            while (inside.load() < 2 && Clock::now() < deadline)
                std::this_thread::yield();
            parameter->removeListener (this, true);
        }
        std::atomic<int> inside { 0 };
    };

    // Shared with the threads, so that a test that fails by hanging can leave them behind.
    struct State
    {
        const ParameterTypeInt::Ptr type { new ParameterTypeInt() };
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef> parameter {
            makeParameter (*type, "p")
        };
        MeetingListener listener;
        std::atomic<int> finished { 0 };
        std::atomic<bool> allFinished { false };
    };
    auto state = std::make_shared<State>();
    state->parameter->addListener (&state->listener, true);

    std::thread writers[2];
    for (int w = 0; w < 2; ++w)
        writers[w] = std::thread ([state, w]
        {
            state->parameter->getValue()->setAsInt (w + 1);
            if (++state->finished == 2)
                state->allFinished = true;
        });

    const bool returned = waitFor (state->allFinished, std::chrono::seconds (20));
    EXPECT_TRUE (returned) << "removing the listener from inside its calls deadlocked";
    for (auto& writer : writers)
        returned ? writer.join() : writer.detach();
    EXPECT_EQ (state->listener.inside.load(), 2);
    EXPECT_FALSE (state->parameter->hasListeners());
}
