#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/DispatchingControllable.h"
#include "controllable/lib/DynamicDelegatingParameter.h"
#include "controllable/lib/DynamicParameterValues.h"
#include "controllable/lib/ForwardToFirstStrategy.h"
#include "controllable/lib/ForwardingControllable.h"
#include "controllable/lib/ForwardingValueList.h"
#include "controllable/lib/MultiTargetDelegatingParameter.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using namespace tvnControllableLib;
using tvnControllableAPI::Controllable;
using tvnControllableAPI::Parameter;
using sonivo::test::makeParameter;
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;
using sonivo::test::RecordingListener;

namespace
{
using ControllablePtr = juce::ReferenceCountedObjectPtr<BasicControllable>;

// Every name gets a parameter of the same type, added as non-transient. The controllable holds the
// parameters, so callers look them up by name instead of keeping pointers.
ControllablePtr makeControllable (tvnControllableAPI::ParameterType& type, const juce::StringArray& names)
{
    ControllablePtr controllable (new BasicControllable());
    for (const auto& name : names)
        controllable->addParameter (type.createParameter (name), false);
    return controllable;
}

/** Targets given by the test. */
class FixedTargets : public tvnControllableAPI::TargetProvider
{
public:
    // Returns the current array by value on each call, so targets that a test adds later are seen
    // at the next request.
    juce::ReferenceCountedArray<Controllable> getTargets() override { return targets; }
    juce::ReferenceCountedArray<Controllable> targets;
};

/** Forwards every parameter under "master." + its name, counting the builds. */
class PrefixingStrategy : public ForwardToFirstStrategy
{
public:
    // The controllable argument is ignored, so equal names in two targets give the same forwarded
    // name: "c" becomes "master.c" for both.
    juce::String getForwardedName (Parameter* parameter, Controllable*) override
    {
        return "master." + parameter->getName();
    }
    int builds = 0;
    void buildForwardedParameters (const juce::ReferenceCountedArray<Controllable>& targets,
                                   juce::ReferenceCountedArray<Parameter>& out) override
    {
        // Counted before the base class does the work, so a build that appends nothing is counted
        // as well.
        ++builds;
        ForwardToFirstStrategy::buildForwardedParameters (targets, out);
    }
};

/** Yields the loop that the selector parameter names, or none outside the loops. */
class LoopSelector : public DynamicValueProvider<Controllable*>
{
public:
    // Keeps references to both arguments, so the selector parameter and the loop array must live
    // at least as long as this object.
    LoopSelector (Parameter& selectorToUse, juce::ReferenceCountedArray<Controllable>& loopsToUse)
        : selector (selectorToUse), loops (loopsToUse)
    {
    }
    // Reads the selector afresh on each call, so there is no cached choice to invalidate. Having
    // no loop is a normal answer: out becomes null and the result is still 0.
    int getValue (tvnControllableAPI::ParameterValue*, Controllable*& out) override
    {
        const int index = selector.getValue()->getAsInt();
        // The range check comes first because the unchecked access must not see a bad index. With
        // six loops, 5 gives the last loop, while 9 or -1 gives null.
        out = juce::isPositiveAndBelow (index, loops.size()) ? loops.getObjectPointerUnchecked (index) : nullptr;
        return 0;
    }
    // Refuses writes, since the choice of loop is made through the selector parameter alone.
    int setValue (tvnControllableAPI::ParameterValue*, Controllable*) override { return -1; }

private:
    Parameter& selector;
    juce::ReferenceCountedArray<Controllable>& loops;
};
} // namespace

TEST (DispatchingControllable, BuildsLazilyOnFirstLookupAndKeepsOwnParametersFirst)
{
    // Each list has three names and they share "c", so five forwarded parameters are expected from
    // six originals.
    auto* targets = new FixedTargets();
    targets->targets.add (makeControllable (*ParameterTypeFloat::instance, { "a", "b", "c" }).get());
    targets->targets.add (makeControllable (*ParameterTypeFloat::instance, { "c", "d", "e" }).get());
    juce::ReferenceCountedObjectPtr<PrefixingStrategy> strategy (new PrefixingStrategy());
    juce::ReferenceCountedObjectPtr<DispatchingControllable> dispatcher (
        new DispatchingControllable (strategy.get(), targets, true));
    dispatcher->addParameter (ParameterTypeFloat::instance->createParameter ("own1"), false);
    dispatcher->addParameter (ParameterTypeFloat::instance->createParameter ("own2"), true);
    // Adding own parameters does not trigger the build; the lookup below does.
    EXPECT_EQ (strategy->builds, 0);

    ASSERT_NE (dispatcher->findParameter ("master.a"), nullptr);
    EXPECT_EQ (dispatcher->findParameter ("Master.a"), nullptr);
    // The missed lookup for "Master.a" caused no second build.
    EXPECT_EQ (strategy->builds, 1);

    dispatcher->addParameter (ParameterTypeFloat::instance->createParameter ("own3"), false);
    juce::StringArray names;
    for (auto* parameter : dispatcher->getParameters())
        names.add (parameter->getName());
    // The list keeps the order of arrival: own1 and own2 were there before the build, the
    // forwarded ones were appended by it, and own3 came after.
    EXPECT_EQ (names.joinIntoString (","), "own1,own2,master.a,master.b,master.c,master.d,master.e,own3");
    EXPECT_EQ (strategy->builds, 1);

    // Lookups after the build: own parameters added later are found, and of two parameters
    // with one name the earlier one answers.
    auto* own3 = dispatcher->findParameter ("own3");
    ASSERT_NE (own3, nullptr);
    EXPECT_EQ (own3, dispatcher->getParameters().getLast().get());
    auto* forwardedB = dispatcher->findParameter ("master.b");
    // Appends a second "master.b" behind the forwarded one, so the earlier pointer must still be
    // the answer.
    dispatcher->addParameter (ParameterTypeFloat::instance->createParameter ("master.b"), false);
    EXPECT_EQ (dispatcher->findParameter ("master.b"), forwardedB);
    EXPECT_EQ (dispatcher->findParameter ("own4"), nullptr);
    EXPECT_EQ (strategy->builds, 1);

    // "c" exists in both targets: the first one is the target.
    auto* c = dispatcher->findParameter ("master.c");
    c->getValue()->setAsDouble (0.5);
    // The write of 0.5 lands in the first target, and the second target's "c" keeps its 0.0.
    EXPECT_EQ (targets->targets[0]->findParameter ("c")->getValue()->getAsDouble(), 0.5);
    EXPECT_EQ (targets->targets[1]->findParameter ("c")->getValue()->getAsDouble(), 0.0);
}

TEST (DispatchingControllable, AStrategyThatAppendsNothingIsAskedAgain)
{
    auto* targets = new FixedTargets();
    juce::ReferenceCountedObjectPtr<PrefixingStrategy> strategy (new PrefixingStrategy());
    juce::ReferenceCountedObjectPtr<DispatchingControllable> dispatcher (
        new DispatchingControllable (strategy.get(), targets, true));
    dispatcher->getParameters();
    dispatcher->getParameters();
    // An empty result does not count as built, so each request asks the strategy again. Without
    // this, a dispatcher queried before its targets exist would stay empty for good.
    EXPECT_EQ (strategy->builds, 2);
    targets->targets.add (makeControllable (*ParameterTypeFloat::instance, { "x" }).get());
    EXPECT_NE (dispatcher->findParameter ("master.x"), nullptr);
}

TEST (ForwardingControllable, ListsTheTargetsParametersIncludingLaterOnes)
{
    // Without a target the list is empty, and asking for it is allowed.
    juce::ReferenceCountedObjectPtr<ForwardingControllable> empty (new ForwardingControllable());
    EXPECT_TRUE (empty->getParameters().isEmpty());

    auto target = makeControllable (*ParameterTypeFloat::instance, { "a", "b" });
    juce::ReferenceCountedObjectPtr<ForwardingControllable> forwarding (new ForwardingControllable (target.get()));
    // Added after the wrapper was made, so a list copied at construction would miss it.
    target->addParameter (ParameterTypeFloat::instance->createParameter ("c"), false);
    ASSERT_EQ (forwarding->getParameters().size(), 3);
    EXPECT_EQ (forwarding->getParameters()[2]->getName(), "c");
    // The same pointer comes back from both sides: the target's own parameter is handed out, not a
    // delegate around it.
    EXPECT_EQ (forwarding->findParameter ("b"), target->findParameter ("b"));
}

TEST (DelegatingParameter, WritesReachTheTargetAndItsOwnListenersHearOnTheMessageThread)
{
    auto target = makeParameter (*ParameterTypeFloat::instance, "gain");
    // Set on the target alone; the delegate has to report it as its own state further down.
    target->setTransient (true);
    juce::ReferenceCountedObjectPtr<DelegatingParameter> delegating (new DelegatingParameter ("master.gain", target.get()));
    RecordingListener listener;
    delegating->addListener (&listener, false);

    delegating->getValue()->setAsDouble (0.25);
    EXPECT_EQ (target->getValue()->getAsDouble(), 0.25);
    EXPECT_TRUE (delegating->isTransient());
    // The value has already reached the target, but this listener was added with the flag false
    // and hears nothing until messages are pumped.
    EXPECT_EQ (listener.count(), 0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.count() > 0; }));
    // The report names the delegate, not the target "gain" that holds the number.
    EXPECT_EQ (listener.receivedNames().front(), "master.gain");

    delegating->setConverter (nullptr);
    // With no converter of its own, the delegate answers with the one of its target.
    EXPECT_EQ (delegating->getConverter(), target->getConverter());
    delegating->removeListener (&listener, false);
}

TEST (DynamicDelegatingParameter, RetargetsWhenTheSelectorChangesAndTellsItsListenersOnce)
{
    auto editIndex = makeParameter (*ParameterTypeInt::instance, "editLoopIndex");
    juce::ReferenceCountedArray<Controllable> loops;
    for (int i = 0; i < 6; ++i)
    {
        auto loop = makeControllable (*ParameterTypeFloat::instance, { "gain" });
        // The stored value identifies the loop: loop 3 holds 0.3 and loop 5 holds 0.5, so a read
        // shows which target is in use.
        loop->findParameter ("gain")->getValue()->setAsDouble (i / 10.0);
        loops.add (loop.get());
    }
    editIndex->getValue()->setAsInt (3);
    // Declared before edit, so on leaving the test edit's reference is dropped while the provider
    // still exists.
    LoopSelector selector (*editIndex, loops);
    juce::ReferenceCountedObjectPtr<DynamicDelegatingParameter> edit (
        new DynamicDelegatingParameter ("editLoop.gain", "gain", &selector));
    // Watches the index parameter on behalf of edit, which is how a change of selector becomes a
    // report to edit's own listeners.
    edit->setSelectorListener (new DynamicForwardingChangeListener (editIndex.get(), *edit, false));
    // The result is not needed; the call makes edit resolve loop 3 before the checks that follow.
    edit->getTarget();

    auto* gain3 = loops[3]->findParameter ("gain");
    auto* gain5 = loops[5]->findParameter ("gain");
    EXPECT_EQ (edit->getValue()->getAsDouble(), 0.3);
    EXPECT_TRUE (edit->isTransient());
    EXPECT_TRUE (gain3->hasListeners());

    RecordingListener listener;
    edit->addListener (&listener, false);
    // Gives messages left over from the set-up time to arrive before the selector moves.
    pumpMessagesFor (30);
    editIndex->getValue()->setAsInt (5);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.count() > 0; }));
    // Pumps on after the first report, so that a second one for the same change would have time to
    // appear and break the count of 1.
    pumpMessagesFor (50);
    EXPECT_EQ (listener.count(), 1);
    EXPECT_EQ (edit->getTarget(), gain5);
    EXPECT_EQ (edit->getValue()->getAsDouble(), 0.5);
    // Listening moves along with the target: the old one is let go and the new one is attached. A
    // listener left on loop 3 would report changes that no longer concern edit.
    EXPECT_FALSE (gain3->hasListeners());
    EXPECT_TRUE (gain5->hasListeners());

    // Outside the loops: no target, and every read stays safe.
    editIndex->getValue()->setAsInt (9);
    EXPECT_EQ (edit->getTarget(), nullptr);
    EXPECT_FALSE (gain5->hasListeners());
    // Callers may use the value object without a null check even when there is no target; it then
    // reads 0.0.
    ASSERT_NE (edit->getValue(), nullptr);
    EXPECT_EQ (edit->getValue()->getAsDouble(), 0.0);
    // The write returns 0 as if it had worked, but reaches no loop: the former target still holds
    // 0.5.
    EXPECT_EQ (edit->getValue()->setAsDouble (0.9), 0);
    EXPECT_EQ (gain5->getValue()->getAsDouble(), 0.5);
    EXPECT_TRUE (edit->getType()->isFloat());
    EXPECT_EQ (edit->getAutomationHandle(), nullptr);

    editIndex->getValue()->setAsInt (2);
    // Index 2 is back in range, so the next read finds loop 2 and its 0.2.
    EXPECT_EQ (edit->getValue()->getAsDouble(), 0.2); // recovers by itself
    edit->removeListener (&listener, false);
    // Lets reports queued by the last selector changes run while the parameters and the provider
    // still exist.
    pumpMessagesFor (30);
}

TEST (DynamicDelegatingParameter, OutlivesItsProviderOnceDetached)
{
    auto editIndex = makeParameter (*ParameterTypeInt::instance, "editLoopIndex");
    juce::ReferenceCountedArray<Controllable> loops;
    for (int i = 0; i < 3; ++i)
    {
        auto loop = makeControllable (*ParameterTypeFloat::instance, { "gain" });
        // The loops hold 0.1, 0.2 and 0.3, none of them zero, so the 0.0 read after detaching
        // cannot have come from a loop.
        loop->findParameter ("gain")->getValue()->setAsDouble ((i + 1) / 10.0);
        loops.add (loop.get());
    }
    editIndex->getValue()->setAsInt (1);
    juce::ReferenceCountedObjectPtr<DynamicDelegatingParameter> edit;
    RecordingListener listener;
    {
        // The provider lives only in this scope, like an engine's forwarding strategy; the
        // parameter is held on after it (by a view, a binding or a queued report).
        auto selector = std::make_unique<LoopSelector> (*editIndex, loops);
        edit = new DynamicDelegatingParameter ("editLoop.gain", "gain", selector.get());
        edit->setSelectorListener (new DynamicForwardingChangeListener (editIndex.get(), *edit, false));
        ASSERT_EQ (edit->getTarget(), loops[1]->findParameter ("gain"));
        edit->addListener (&listener, false);
        // A selector change queued before the provider goes is delivered after it has gone.
        editIndex->getValue()->setAsInt (2);
        // Must come before the selector is destroyed at the end of this block. edit was given a
        // plain pointer to it and would otherwise ask a dead object for the next target.
        edit->detachProvider();
    }
    pumpMessagesFor (50);

    EXPECT_EQ (edit->getTarget(), nullptr);
    EXPECT_EQ (edit->getValue()->getAsDouble(), 0.0);
    // Detaching also ends the listening on the loops, so none of them still refers to edit.
    for (auto* loop : loops)
        EXPECT_FALSE (loop->findParameter ("gain")->hasListeners());
    // Index 0 is a valid loop, yet without a provider the change must neither give edit a target
    // nor cause a report.
    editIndex->getValue()->setAsInt (0);
    pumpMessagesFor (50);
    // Covers both selector changes, the one queued before the detach and the one made after it.
    EXPECT_EQ (listener.count(), 0);
    EXPECT_EQ (edit->getTarget(), nullptr);
    edit->removeListener (&listener, false);
}

TEST (MultiTargetDelegatingParameter, FansOutOnlyAfterTheMessageThreadHasRun)
{
    auto a = makeControllable (*ParameterTypeBool::instance, { "mute" });
    auto b = makeControllable (*ParameterTypeBool::instance, { "mute" });
    auto c = makeControllable (*ParameterTypeBool::instance, { "mute" });
    // Has no "mute" parameter and sits between b and c in the list, so the fan-out has to skip it
    // and carry on.
    auto without = makeControllable (*ParameterTypeBool::instance, { "solo" });
    juce::ReferenceCountedArray<Controllable> loops;
    for (auto* loop : { a.get(), b.get(), without.get(), c.get() })
        loops.add (loop);

    juce::ReferenceCountedObjectPtr<ForwardToFirstStrategy> strategy (new ForwardToFirstStrategy());
    // The "mute" of a is passed as the first target, and the other loops are found by name in the
    // list.
    Parameter::Ptr multi (strategy->createMultiTargetDelegatingParameter (a->findParameter ("mute"), loops));
    ASSERT_NE (multi, nullptr);

    multi->getValue()->setAsBool (true);
    EXPECT_TRUE (multi->getValue()->getAsBool());
    // The multi parameter already reads true while b and c are unchanged, because their writes
    // wait for the message thread.
    EXPECT_FALSE (b->findParameter ("mute")->getValue()->getAsBool());
    EXPECT_FALSE (c->findParameter ("mute")->getValue()->getAsBool());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return c->findParameter ("mute")->getValue()->getAsBool(); }));
    EXPECT_TRUE (b->findParameter ("mute")->getValue()->getAsBool());

    // A change in one of the other loops does not flow back: a and the multi parameter keep
    // reading true while b is false.
    b->findParameter ("mute")->getValue()->setAsBool (false);
    pumpMessagesFor (50);
    EXPECT_TRUE (a->findParameter ("mute")->getValue()->getAsBool());
    EXPECT_TRUE (multi->getValue()->getAsBool());
}

TEST (ForwardingValues, IntOverFloatRoundsHalvesToEvenAndWritesThrough)
{
    auto source = makeParameter (*ParameterTypeFloat::instance, "ratio");
    Parameter::Ptr forwarding (source->createForwardingParameter ("ratioInt", ParameterTypeInt::instance.get()));
    struct Case
    {
        double stored;
        int read;
    };
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where rounding away from zero
    // would give 3 and 4. -0.5 gives 0, and 7.2 is simply nearest to 7.
    for (const auto& c : { Case { 2.5, 2 }, Case { 3.5, 4 }, Case { -0.5, 0 }, Case { 7.2, 7 } })
    {
        SCOPED_TRACE (c.stored);
        source->getValue()->setAsDouble (c.stored);
        EXPECT_EQ (forwarding->getValue()->getAsInt(), c.read);
    }
    forwarding->getValue()->setAsInt (7);
    EXPECT_EQ (source->getValue()->getAsDouble(), 7.0);

    // The bounds and the default are set on the source alone and then read through the int
    // parameter, which shows that they are forwarded like the value.
    source->getMinimum()->setAsDouble (1.0);
    source->getMaximum()->setAsDouble (10.0);
    source->getDefaultValue()->setAsDouble (4.0);
    EXPECT_EQ (forwarding->getMinimum()->getAsInt(), 1);
    EXPECT_EQ (forwarding->getMaximum()->getAsInt(), 10);
    EXPECT_EQ (forwarding->getDefaultValue()->getAsInt(), 4);
    forwarding->getValue()->setAsInt (20); // clamped by the mirrored maximum
    EXPECT_EQ (source->getValue()->getAsDouble(), 10.0);
}

TEST (ForwardingValues, ChoicesListViewRefusesChangesAndFollowsTheShownList)
{
    auto shown = makeParameter (*ParameterTypeFloat::instance, "ratios");
    for (double v : { 1.0, 2.0, 3.0 })
        shown->getValueList()->addDouble (v);
    auto owner = makeParameter (*ParameterTypeFloat::instance, "ratio");
    // The view belongs to owner but shows the list of another parameter.
    tvnControllableAPI::ParameterValueList::Ptr view (new ForwardingValueList (owner.get(), shown->getValueList()));
    // The first argument is the list to be replaced and the second is the one that takes its
    // place.
    owner->setValueList (owner->getChoices(), view.get());
    EXPECT_EQ (owner->getChoices(), view.get());

    EXPECT_EQ (view->size(), 3);
    // Items are the very objects of the shown list, not copies.
    EXPECT_EQ (view->getItem (1).get(), shown->getValueList()->getItem (1).get());
    // Each way of changing the view is refused, with -1 or null as the sign. clear has no result
    // to give, so the unchanged size of 3 is its proof.
    EXPECT_EQ (view->addDouble (4.0), -1);
    EXPECT_EQ (view->addString ("4"), -1);
    EXPECT_EQ (view->addInt (4), -1);
    EXPECT_EQ (view->addBool (true), -1);
    EXPECT_EQ (view->remove (0), -1);
    EXPECT_EQ (view->addNew(), nullptr);
    view->clear();
    EXPECT_EQ (view->size(), 3);

    RecordingListener listener;
    owner->addListener (&listener, false);
    shown->getValueList()->addDouble (4.0);
    // The addition was made to the shown list, and the view follows without being refreshed.
    EXPECT_EQ (view->size(), 4);
    // A report from the shown parameter has to reach owner's listener too, since what owner offers
    // as choices has changed.
    shown->notifyListeners (false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.count() > 0; }));
    owner->removeListener (&listener, false);
}

TEST (ForwardingValues, DynamicBoolWithoutProviderIsUnset)
{
    auto parameter = makeParameter (*ParameterTypeBool::instance, "edit");
    // With a null provider there is nothing to ask, so the value counts as unset and reads as
    // false.
    tvnControllableAPI::ParameterValue::Ptr value (new DynamicBoolParameterValue (parameter.get(), 1, nullptr, false));
    EXPECT_TRUE (value->isUnset());
    EXPECT_FALSE (value->getAsBool());
}

TEST (ForwardingStrategy, SelectionPoliciesPickFirstLastOrNone)
{
    // Forwards nothing itself; it exists to hand selectTarget a policy that the test can change
    // between calls.
    struct PolicyStrategy : public AbstractForwardingStrategy
    {
        void buildForwardedParameters (const juce::ReferenceCountedArray<Controllable>&, juce::ReferenceCountedArray<Parameter>&) override {}
        int getSelectionPolicy (const juce::String&, const juce::ReferenceCountedArray<Controllable>&) override { return policy; }
        int policy = 2;
    };
    juce::ReferenceCountedObjectPtr<PolicyStrategy> strategy (new PolicyStrategy());
    auto first = makeControllable (*ParameterTypeFloat::instance, { "x" });
    auto last = makeControllable (*ParameterTypeFloat::instance, { "x" });
    juce::ReferenceCountedArray<Controllable> candidates;
    candidates.add (first.get());
    candidates.add (last.get());

    struct Case
    {
        int policy;
        Controllable* expected;
    };
    // Both candidates have an "x", so the policy alone decides: 2 takes the first, 3 the last, and
    // 0 and 4 take none.
    for (const auto& c : { Case { 2, first.get() }, Case { 3, last.get() }, Case { 0, nullptr }, Case { 4, nullptr } })
    {
        SCOPED_TRACE (c.policy);
        strategy->policy = c.policy;
        EXPECT_EQ (strategy->selectTarget (candidates, "x", "x").get(), c.expected);
    }
    // The loop left the policy at 4, which gives null in any case. Back at 2, the null below can
    // come only from the empty candidate list.
    strategy->policy = 2;
    EXPECT_EQ (strategy->selectTarget ({}, "x", "x"), nullptr);
}
