/*
 * Checks the two quick ways to reach a parameter's number: handles that create a parameter and
 * wrap its value, default, bounds and choices, and shortcuts that follow a chain of forwarding
 * values down to the final storage. The handle tests compare writes through the handle with the
 * storage pointer and with the definition behind it. The shortcut tests attach to a value first
 * and then compare reads, writes and listener calls with the parameter at the end of the chain.
 * The last two run a second thread to show that shortcut access allocates nothing and that its
 * reports are delivered on the message thread.
 */
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/DefaultValueConverter.h"
#include "controllable/lib/LogarithmicValueModifier.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ShortcutValues.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace tvnControllableLib;
using namespace tvnControllableHandle;
using sonivo::test::makeParameter;
using sonivo::test::pumpMessagesUntil;
using sonivo::test::RecordingListener;

namespace
{
/** A double provider with a fixed datum, counting the writes it refuses. */
class FixedProvider : public DynamicValueProvider<double>
{
public:
    int getValue (tvnControllableAPI::ParameterValue*, double& out) override
    {
        // A number that no test stores, so reading it proves that the provider was asked.
        out = 42.0;
        return 0;
    }
    int setValue (tvnControllableAPI::ParameterValue*, double) override
    {
        ++refused;
        return -1;
    }
    int refused = 0;
};
} // namespace

TEST (ParamDefHandle, DirectPointsAtTheStorageOnlyForNonVolatileTypes)
{
    FloatParamDefHandle gain ("gain");
    ASSERT_NE (gain.direct, nullptr);
    // There are two ways to write, through the value wrapper and through the handle itself, and
    // both must show up in the storage behind direct.
    gain.value.set (0.25);
    EXPECT_EQ (gain.direct->load(), 0.25);
    gain.set (0.75);
    EXPECT_EQ (gain.direct->load(), 0.75);

    FloatParamDefHandle volatileGain ("gain", ParameterTypeFloat::volatileInstance.get());
    // For the volatile types direct is null, so code that uses it has to check first and otherwise
    // go through get and set.
    EXPECT_EQ (volatileGain.direct, nullptr);
    IntParamDefHandle volatileMode ("mode", ParameterTypeInt::volatileInstance.get());
    EXPECT_EQ (volatileMode.direct, nullptr);
    BoolParamDefHandle volatileMute ("mute", ParameterTypeBool::volatileInstance.get());
    EXPECT_EQ (volatileMute.direct, nullptr);
    BoolParamDefHandle mute ("mute");
    ASSERT_NE (mute.direct, nullptr);
    mute.set (true);
    EXPECT_TRUE (mute.direct->load());
}

TEST (ParamDefHandle, DefaultWritesTheCurrentValueTooButBoundsOnlyThemselves)
{
    FloatParamDefHandle gain ("gain");
    gain.defaultValue.set (3.0);
    // Read from the definition as well as from the handle, to show that one write changed both the
    // default and the current value.
    EXPECT_EQ (gain.def->getDefaultValue()->getAsDouble(), 3.0);
    EXPECT_EQ (gain.get(), 3.0);

    // The new maximum of 2.0 lies below the current value and the default, both 3.0. Setting a
    // bound does not pull them in; the limit takes effect at the next write.
    gain.maximum.set (2.0);
    EXPECT_EQ (gain.maximum.get(), 2.0);
    EXPECT_EQ (gain.get(), 3.0); // the current value is not touched by a bound
    EXPECT_EQ (gain.defaultValue.get(), 3.0);

    gain.set (5.0); // through the value object: clamped by the new maximum
    EXPECT_EQ (gain.get(), 2.0);

    IntParamDefHandle mode ("mode");
    mode.choices.add (4);
    mode.choices.add (8);
    // Entries count from 0, so entry 1 is the second choice added.
    EXPECT_EQ (mode.choices.getEntry (1).get(), 8);
    EXPECT_EQ (mode.def->getChoices()->size(), 2);
}

TEST (ParamDefHandle, BoolHandleWritesThroughIntsWhileItsWrappersWriteBools)
{
    // A converter that reads every int as false tells the two write paths apart.
    struct IntsAreFalse : public DefaultValueConverter
    {
        int intToBool (const int&, bool& out) const override
        {
            out = false;
            return 0;
        }
    };
    BoolParamDefHandle flag ("flag");
    // Must be in place before the writes below, which are told apart only by how it treats ints.
    flag.def->setConverter (new IntsAreFalse());
    // Takes the int path, where the converter turns true into false. The value wrapper further
    // down writes a bool directly and so keeps its true.
    flag.set (true);
    EXPECT_FALSE (flag.get());
    flag.value.set (true);
    EXPECT_TRUE (flag.get());
    // The current value was true just before, so reading false from the flag afterwards shows that
    // the default was written through to it.
    flag.defaultValue.set (false);
    EXPECT_FALSE (flag.defaultValue.get());
    EXPECT_FALSE (flag.get());
}

TEST (ParamDefHandle, AssignedMaximumFollowsAnotherParametersValue)
{
    FloatParamDefHandle limit ("limit");
    FloatParamDefHandle level ("level");
    limit.set (0.5);
    // Links the maximum to limit's value instead of copying 0.5, so later changes to limit move
    // the bound with no second assign.
    level.maximum.assign (limit.value);
    EXPECT_EQ (level.maximum.get(), 0.5);

    level.set (0.9);
    // 0.9 is cut to the linked maximum of 0.5.
    EXPECT_EQ (level.get(), 0.5);
    limit.set (0.8);
    EXPECT_EQ (level.maximum.get(), 0.8);
    // The definition and the wrapper must hold the same value object after the assign, or a bound
    // read through one could differ from the other.
    EXPECT_EQ (level.def->getMaximum(), level.maximum.getValueObject());
}

TEST (ShortcutValue, PlainValueHasOneEntryAndReadsTheStoredNumber)
{
    auto parameter = makeParameter (*ParameterTypeFloat::instance, "gain");
    parameter->getValue()->setAsDouble (0.3);
    FloatShortcutValue shortcut;
    shortcut.attach (parameter->getValue());
    // A plain value is its own end, so the chain is just that one entry.
    EXPECT_EQ (shortcut.getChainLength(), 1);
    EXPECT_EQ (shortcut.getFinalParameter(), parameter.get());
    EXPECT_EQ (shortcut.get(), 0.3);
    shortcut.set (0.6);
    EXPECT_EQ (parameter->getValue()->getAsDouble(), 0.6);
}

TEST (ShortcutValue, TwoForwardingLinksReachTheFinalStorageAndNotifyOnlyTheLastParameter)
{
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    auto storage = makeParameter (*type, "storage");
    // The chain runs from outer through middle to storage, and the number is held by storage
    // alone.
    tvnControllableAPI::Parameter::Ptr middle (storage->createForwardingParameter ("middle", nullptr));
    tvnControllableAPI::Parameter::Ptr outer (middle->createForwardingParameter ("outer", nullptr));
    // A decibel modifier on the outermost link: reads and writes are mapped through it.
    dynamic_cast<tvnControllableAPI::ParameterDef&> (*outer).setModifier (new LogarithmicValueModifier (10.0, 20.0, 1.0));

    RecordingListener onStorage, onMiddle, onOuter;
    storage->addListener (&onStorage, true);
    middle->addListener (&onMiddle, true);
    outer->addListener (&onOuter, true);

    FloatShortcutValue shortcut;
    shortcut.attach (outer->getValue());
    // Counts both links and the stored value: outer, middle, storage.
    EXPECT_EQ (shortcut.getChainLength(), 3);
    EXPECT_EQ (shortcut.getFinalParameter(), storage.get());
    EXPECT_EQ (shortcut.getTarget(),
               dynamic_cast<FloatParameterValue*> (storage->getValue())->getRawStorage());

    shortcut.set (-6.0); // dB written as a linear factor
    // -6 becomes 10^(-6/20), about 0.501, in the storage, and the read below maps it back to -6.
    EXPECT_NEAR (storage->getValue()->getAsDouble(), std::pow (10.0, -6.0 / 20.0), 1e-12);
    EXPECT_NEAR (shortcut.get(), -6.0, 1e-9);
    // The write goes straight to the end of the chain, so listeners on the two parameters it
    // passed over hear nothing, although they were registered the same way.
    EXPECT_EQ (onStorage.count(), 1);
    EXPECT_EQ (onMiddle.count(), 0);
    EXPECT_EQ (onOuter.count(), 0);

    storage->removeListener (&onStorage, true);
    middle->removeListener (&onMiddle, true);
    outer->removeListener (&onOuter, true);
}

TEST (ShortcutValue, ChainEndingInADynamicValueReadsLocalValueAndWritesNothing)
{
    auto parameter = makeParameter (*ParameterTypeFloat::instance, "computed");
    auto* provider = new FixedProvider();
    // Holds on to the plain value that the next line swaps out, so it is not released at that
    // moment.
    tvnControllableAPI::ParameterValue::Ptr keep (parameter->getValue());
    parameter->getValue()->replaceWith (new DynamicFloatParameterValue (parameter.get(), 1, provider, true));
    EXPECT_EQ (parameter->getValue()->getAsDouble(), 42.0);

    RecordingListener listener;
    parameter->addListener (&listener, true);
    FloatShortcutValue shortcut;
    shortcut.attach (parameter->getValue());
    // A computed value has no storage to point at, so the shortcut does not attach. It reads 0.0
    // and not the provider's 42, and a write ends in the shortcut: the provider refuses nothing
    // because it is not asked.
    EXPECT_FALSE (shortcut.isAttached());
    EXPECT_EQ (shortcut.get(), 0.0);
    shortcut.set (5.0);
    EXPECT_EQ (provider->refused, 0);
    EXPECT_EQ (listener.count(), 0);
    parameter->removeListener (&listener, true);
}

TEST (ShortcutValue, NotifiesOnlyRealChangesButAlwaysRecomputesTheChoiceIndex)
{
    auto parameter = makeParameter (*ParameterTypeFloat::instance, "ratio");
    parameter->getChoices()->addDouble (1.0);
    parameter->getChoices()->addDouble (2.0);
    parameter->getValue()->setAsDouble (2.0);
    RecordingListener listener;
    parameter->addListener (&listener, true);

    FloatShortcutValue shortcut;
    shortcut.attach (parameter->getValue());
    // The value is 2.0 already, so there is no report, but the choice index is still matched
    // against the list and gives 1.
    shortcut.set (2.0);
    EXPECT_EQ (listener.count(), 0);
    EXPECT_EQ (parameter->getValue()->getChoiceIndex(), 1);

    // A real change: one report, and the index moves to the entry that holds 1.0.
    shortcut.set (1.0);
    EXPECT_EQ (listener.count(), 1);
    EXPECT_EQ (parameter->getValue()->getChoiceIndex(), 0);

    parameter->removeListener (&listener, true);
}

TEST (ShortcutValue, NonFiniteFloatWritesStoreNothingAndReportNothing)
{
    auto parameter = makeParameter (*ParameterTypeFloat::instance, "ratio");
    parameter->getValue()->setAsDouble (2.0);
    RecordingListener listener;
    parameter->addListener (&listener, true);

    FloatShortcutValue shortcut;
    shortcut.attach (parameter->getValue());
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : { std::nan (""), inf, -inf })
    {
        SCOPED_TRACE (bad);
        // The result false tells the caller that nothing was stored; the old 2.0 stays.
        EXPECT_FALSE (shortcut.set (bad));
        EXPECT_EQ (parameter->getValue()->getAsDouble(), 2.0);
    }
    EXPECT_EQ (listener.count(), 0);

    // Through a modifier whose mapping overflows (10^(dB / 20) for 7000 dB), the same.
    auto gain = makeParameter (*ParameterTypeFloat::instance, "gain");
    gain->setModifier (new LogarithmicValueModifier (10.0, 20.0, 1.0));
    FloatShortcutValue gainShortcut;
    gainShortcut.attach (gain->getValue());
    EXPECT_TRUE (gainShortcut.set (-6.0));
    // 7000 / 20 is 350, and 10^350 is beyond the largest double of about 1.8e308. The input is
    // finite, so the check has to look at the mapped result too.
    EXPECT_FALSE (gainShortcut.set (7000.0));
    EXPECT_NEAR (gain->getValue()->getAsDouble(), -6.0, 1e-9);

    EXPECT_TRUE (shortcut.set (1e300)); // no bounds on this path: any finite number is stored
    // The one accepted write is the only one reported; the three refused ones left no trace.
    EXPECT_EQ (listener.count(), 1);
    parameter->removeListener (&listener, true);
}

TEST (ShortcutValue, DetachMovesToTheNewChainAndReleasesTheOld)
{
    auto first = makeParameter (*ParameterTypeInt::instance, "a");
    auto second = makeParameter (*ParameterTypeInt::instance, "b");
    IntShortcutValue shortcut;
    shortcut.attach (first->getValue());
    // Includes the shortcut's own reference, which is why exactly one fewer is expected after the
    // move.
    const int countWhileAttached = first->getValue()->getReferenceCount();

    // Despite its name, the call also attaches: it lets go of the old chain and takes up the one
    // given.
    shortcut.detach (second->getValue());
    EXPECT_EQ (first->getValue()->getReferenceCount(), countWhileAttached - 1);
    shortcut.set (9);
    EXPECT_EQ (second->getValue()->getAsInt(), 9);
    EXPECT_EQ (first->getValue()->getAsInt(), 0);
    EXPECT_EQ (shortcut.getFinalParameter(), second.get());
}

TEST (ShortcutValue, AudioThreadReadsAndWritesAllocateNothing)
{
    // A type made for this test, so that its change queue can be checked and reset at the end.
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    auto storage = makeParameter (*type, "storage");
    tvnControllableAPI::Parameter::Ptr outer (storage->createForwardingParameter ("outer", nullptr));
    dynamic_cast<tvnControllableAPI::ParameterDef&> (*outer).setModifier (new LogarithmicValueModifier (10.0, 20.0, 1.0));
    RecordingListener onMessageThread;
    storage->addListener (&onMessageThread, false); // off the message thread writes go through the FIFO

    FloatShortcutValue shortcut;
    shortcut.attach (outer->getValue());
    FloatParamDefHandle plain ("plain");

    // Starts at 1 so that the check for zero fails if the thread never stores its result.
    std::size_t allocations = 1;
    double sum = 0.0;
    std::thread audio ([&]
    {
        // Created inside the thread, so the cost of starting the thread is not counted.
        sonivo::test::AllocationCounter counter;
        for (int i = 0; i < 1000; ++i)
        {
            // Runs through 0 to -39 dB, so neighbouring writes differ and each one has a change to
            // report.
            shortcut.set (-(double) (i % 40));
            sum += shortcut.get() + plain.direct->load();
        }
        allocations = counter.count();
    });
    // Both results are plain variables written by the thread, so they may be read only after the
    // join.
    audio.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_NE (sum, 0.0);
    // Shows that the writes did queue reports, so the zero allocations include that work.
    EXPECT_GT (type->getNumQueuedChanges(), 0);
    storage->removeListener (&onMessageThread, false);
    // Drops the changes that were never delivered, before the parameter they concern goes out of
    // scope.
    type->resetChangeFifo();
}

TEST (ShortcutValue, WorkerWritesReachForwardingParametersOnTheMessageThread)
{
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    sonivo::test::ScopedAsyncUpdates updates (*type);
    auto storage = makeParameter (*type, "storage");
    tvnControllableAPI::Parameter::Ptr outer (storage->createForwardingParameter ("outer", nullptr));
    RecordingListener onOuter;
    outer->addListener (&onOuter, false);

    FloatShortcutValue shortcut;
    shortcut.attach (outer->getValue());
    std::atomic<bool> done { false };
    std::thread worker ([&]
    {
        for (int i = 1; i <= 2000; ++i)
            shortcut.set ((double) i);
        done = true;
    });
    // Meanwhile the message thread delivers the queued reports and reads through the link.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return done.load() && outer->getValue()->getAsDouble() == 2000.0; }));
    worker.join();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return onOuter.count() > 0; }));
    // Comparing the whole set proves that no report was delivered on the worker thread.
    EXPECT_EQ (onOuter.receivedThreads(), std::set<std::thread::id> { std::this_thread::get_id() });
    outer->removeListener (&onOuter, false);
}
