// Several writer threads and the message thread change the same parameters at once, while the
// message thread also adds and removes listeners and the update timers drain the FIFOs. Run
// under ThreadSanitizer as well (the program is marked for it).

#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ShortcutValues.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace tvnControllableLib;
using tvnControllableAPI::Parameter;

namespace
{
struct CountingListener : public tvnControllableAPI::ParameterChangeListener
{
    void parameterChanged (const Parameter::Ptr&) override { ++calls; }
    std::atomic<int> calls { 0 };
};

/** Remembers, on the message thread, the last value it saw of each parameter. */
struct LastValueListener : public tvnControllableAPI::ParameterChangeListener
{
    void parameterChanged (const Parameter::Ptr& parameter) override
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        lastSeen[parameter.get()] = parameter->getValue()->getAsDouble();
    }
    std::map<Parameter*, double> lastSeen;
};
} // namespace

TEST (ParameterStress, WritersOnManyThreadsAndTheMessageThreadLoseNoReportAndRaceNowhere)
{
    constexpr int writerCount = 4;
    constexpr int writesPerWriter = 4000;
    constexpr int parameterCount = 6;

    const ParameterTypeFloat::Ptr floatType (new ParameterTypeFloat());
    const ParameterTypeInt::Ptr intType (new ParameterTypeInt());
    juce::ReferenceCountedObjectPtr<BasicControllable> controllable (new BasicControllable());
    for (int i = 0; i < parameterCount; ++i)
    {
        auto& type = i < 4 ? (tvnControllableAPI::ParameterType&) *floatType : (tvnControllableAPI::ParameterType&) *intType;
        controllable->addParameter (type.createParameter ("p" + juce::String (i)), false);
    }
    auto& parameters = controllable->getParameters();

    CountingListener direct;
    LastValueListener onMessageThread;
    for (auto* p : parameters)
    {
        p->addListener (&direct, true);
        p->addListener (&onMessageThread, false);
    }

    sonivo::test::StderrCapture capture;
    sonivo::test::ScopedAsyncUpdates floatUpdates (*floatType);
    sonivo::test::ScopedAsyncUpdates intUpdates (*intType);

    // Every written number is unique, so every write is a change and must be reported once.
    std::atomic<int> writersDone { 0 };
    std::vector<std::thread> writers;
    for (int w = 0; w < writerCount; ++w)
    {
        writers.emplace_back ([&, w]
        {
            CountingListener transient;
            for (int i = 0; i < writesPerWriter; ++i)
            {
                auto* p = parameters.getObjectPointerUnchecked ((i + w) % parameterCount);
                if (i % 500 == 0)
                    p->addListener (&transient, true);
                p->getValue()->setAsInt ((w + 1) * 1000000 + i);
                if (i % 500 == 0)
                    p->removeListener (&transient, true);
            }
            ++writersDone;
        });
    }

    CountingListener churn;
    int messageThreadWrites = 0;
    while (writersDone.load() < writerCount)
    {
        auto* p = parameters.getObjectPointerUnchecked (messageThreadWrites % parameterCount);
        p->addListener (&churn, messageThreadWrites % 2 == 0);
        p->getValue()->setAsInt (-1 - messageThreadWrites);
        ++messageThreadWrites;
        sonivo::test::pumpMessagesFor (1);
        p->removeListener (&churn, (messageThreadWrites - 1) % 2 == 0);
    }
    for (auto& writer : writers)
        writer.join();

    auto allDelivered = [&]
    {
        if (floatType->getNumQueuedChanges() != 0 || intType->getNumQueuedChanges() != 0)
            return false;
        for (auto* p : parameters)
            if (onMessageThread.lastSeen[p] != p->getValue()->getAsDouble())
                return false;
        return true;
    };
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil (allDelivered, 10000));

    EXPECT_EQ (direct.calls.load(), writerCount * writesPerWriter + messageThreadWrites);
    EXPECT_EQ (capture.text(), ""); // no FIFO overrun, no sanitizer report

    for (auto* p : parameters)
    {
        p->removeListener (&direct, true);
        p->removeListener (&onMessageThread, false);
    }
}

TEST (ParameterStress, AListenerRemovedWhileWritersNotifyIsNeverCalledAfterTheRemovalReturns)
{
    // Stands for a listener that removes itself and is then destroyed while other threads
    // keep changing the parameter: a call that outlives the removal would run on a dead object.
    struct GuardedListener : public tvnControllableAPI::ParameterChangeListener
    {
        void parameterChanged (const Parameter::Ptr&) override
        {
            ++calls;
            std::this_thread::yield(); // lets the removal on the other thread go ahead
            if (removed.load())
                ++(*lateCalls);
        }
        std::atomic<int> calls { 0 };
        std::atomic<bool> removed { false };
        std::atomic<int>* lateCalls = nullptr;
    };

    constexpr int writerCount = 3;
    constexpr int listenerCount = 300;
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    auto parameter = sonivo::test::makeParameter (*type, "p");
    std::atomic<int> lateCalls { 0 };
    std::vector<GuardedListener> listeners (listenerCount);

    std::atomic<bool> stop { false };
    std::vector<std::thread> writers;
    for (int w = 0; w < writerCount; ++w)
        writers.emplace_back ([&, w]
        {
            for (int i = 0; ! stop.load(); ++i)
                parameter->getValue()->setAsInt ((w + 1) * 100000000 + i);
        });

    int removedAfterACall = 0;
    for (auto& listener : listeners)
    {
        listener.lateCalls = &lateCalls;
        parameter->addListener (&listener, true);
        // Removed once it has been called, so that calls are under way when it goes.
        for (int spins = 0; listener.calls.load() == 0 && spins < 100000; ++spins)
            std::this_thread::yield();
        removedAfterACall += listener.calls.load() > 0 ? 1 : 0;
        parameter->removeListener (&listener, true);
        listener.removed = true;
    }
    stop = true;
    for (auto& writer : writers)
        writer.join();

    EXPECT_EQ (lateCalls.load(), 0) << "calls of removed listeners";
    EXPECT_GT (removedAfterACall, listenerCount / 2) << "too few removals met a running walk";
}

TEST (ParameterStress, CancellingQueuedChangesWhileWritersPushLeavesNothingBehind)
{
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    auto parameter = sonivo::test::makeParameter (*type, "p");
    LastValueListener onMessageThread;
    parameter->addListener (&onMessageThread, false);

    // Fewer pushes than the FIFO holds: cancelling leaves the indices where they are.
    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        for (int i = 1; i <= 20000; ++i)
            parameter->getValue()->setAsInt (i);
        done = true;
    });
    while (! done.load())
    {
        type->resetChangeFifo();
        type->forgetChangedParameter (parameter.get());
    }
    writer.join();
    type->forgetChangedParameter (parameter.get());

    // Every entry left in the FIFO is a cancelled one: a tick reports nothing.
    sonivo::test::ScopedAsyncUpdates updates (*type);
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return type->getNumQueuedChanges() == 0; }));
    sonivo::test::pumpMessagesFor (60);
    EXPECT_TRUE (onMessageThread.lastSeen.empty());
    parameter->removeListener (&onMessageThread, false);
}

TEST (ParameterStress, AChoiceIndexReadWhileTheValueChangesEndsAtTheLastValuesChoice)
{
    // The writer stands for the audio thread, which only marks the index; the readers search
    // it again. A reader whose search overlapped a newer write must not leave its older
    // answer behind, so after the last write every read names the last value's choice.
    auto parameter = sonivo::test::makeParameter (*ParameterTypeFloat::instance, "mode");
    for (double choice : {0.0, 1.0, 2.0, 3.0})
        parameter->getChoices()->addDouble (choice);
    auto* value = parameter->getValue();
    FloatShortcutValue writer;
    writer.attach (value);

    for (int round = 0; round < 200; ++round)
    {
        std::atomic<bool> writing { true };
        std::vector<std::thread> readers;
        for (int r = 0; r < 2; ++r)
            readers.emplace_back (
                [&]
                {
                    while (writing.load())
                    {
                        const int index = value->getChoiceIndex();
                        EXPECT_TRUE (index >= 0 && index < 4) << index;
                    }
                });
        for (int i = 0; i < 500; ++i)
            writer.set ((double) ((round + i) % 4));
        const int last = (round + 499) % 4;
        writing = false;
        for (auto& reader : readers)
            reader.join();
        ASSERT_EQ (value->getChoiceIndex(), last) << "round " << round;
    }
}
