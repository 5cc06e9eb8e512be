/*
 * Checks how a controllable stores, finds and lists its parameters, and how a parameter reports
 * changes to its listeners. The first tests fill a controllable through addParameter and compare
 * what findParameter, the name index, the list and the text description give back. The later ones
 * register a RecordingListener with the flag true; its reports arrive during the write itself, so
 * counts are read with no message pumping. The postponer tests depend on scope: reports are held
 * back until the block that owns the postponer ends. A registered listener is taken off again
 * before it goes out of scope.
 */
#include "controllable/api/ValueRole.h"
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ReferencingControllable.h"
#include "controllable/lib/AbstractParameter.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterNameIndex.h"
#include "controllable/lib/ScopedChangePostponer.h"
#include "tests/controllable/ParameterTestSupport.h"

#include <gtest/gtest.h>

using namespace tvnControllableLib;
using sonivo::test::makeParameter;
using sonivo::test::RecordingListener;

TEST (Controllable, FindsParametersByExactCaseSensitiveNameAndTheFirstOfDuplicates)
{
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    juce::ReferenceCountedObjectPtr<BasicControllable> controllable (new BasicControllable());
    auto first = makeParameter (*type, "gain");
    auto second = makeParameter (*type, "gain");
    // The flag given here decides the parameter's transient state: false for the first and true
    // for the second, which the last two checks read back.
    controllable->addParameter (first.get(), false);
    controllable->addParameter (second.get(), true);

    struct Case
    {
        const char* name;
        tvnControllableAPI::Parameter* expected;
    };
    // Both parameters are called "gain", so the expected pointer settles which one answers. The
    // other spellings differ by case or by a trailing space, so a lookup that folded case or
    // trimmed would fail here.
    const Case cases[] = { { "gain", first.get() }, { "Gain", nullptr }, { "GAIN", nullptr }, { "gain ", nullptr }, { "", nullptr } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (controllable->findParameter (c.name), c.expected);
    }
    // A repeated name is not rejected or merged: both entries stay in the list, and the second is
    // merely out of reach by name.
    EXPECT_EQ (controllable->getParameters().size(), 2);
    EXPECT_FALSE (first->isTransient());
    EXPECT_TRUE (second->isTransient());
}

TEST (Controllable, ANameIndexFindsWhatFindParameterFinds)
{
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    juce::ReferenceCountedObjectPtr<BasicControllable> controllable (new BasicControllable());
    // An index over a controllable with no parameters must answer null.
    EXPECT_EQ (ParameterNameIndex (*controllable).find ("gain"), nullptr);

    auto first = makeParameter (*type, "gain");
    auto other = makeParameter (*type, "loop1.gain");
    auto second = makeParameter (*type, "gain");
    auto unnamed = makeParameter (*type, "");
    controllable->addParameter (first.get(), false);
    controllable->addParameter (other.get(), false);
    controllable->addParameter (second.get(), false);
    controllable->addParameter (unnamed.get(), false);
    // Built after all four parameters are in place, separately from the temporary index above that
    // saw none.
    const ParameterNameIndex index (*controllable);

    struct Case
    {
        const char* name;
        tvnControllableAPI::Parameter* expected;
    };
    // "loop1" is the start of an existing name and "loop1.gain.x" extends one, so neither kind of
    // partial match may count. The dot has no special meaning in a lookup.
    const Case cases[] = { { "gain", first.get() },       { "loop1.gain", other.get() }, { "", unnamed.get() },
                           { "Gain", nullptr },           { "loop1", nullptr },          { "loop1.gain.x", nullptr },
                           { "gain ", nullptr } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both lookups are held to the same expected pointer, so the index and the linear
        // interface cannot drift apart on duplicates or near misses.
        EXPECT_EQ (index.find (c.name), c.expected);
        EXPECT_EQ (controllable->findParameter (c.name), c.expected);
    }
}

TEST (Controllable, DescribesItsParametersOnePerLine)
{
    const ParameterTypeFloat::Ptr floatType (new ParameterTypeFloat());
    const ParameterTypeBool::Ptr boolType (new ParameterTypeBool());
    juce::ReferenceCountedObjectPtr<BasicControllable> controllable (new BasicControllable());
    // The header line is written, with its newline, even when there is nothing to list.
    EXPECT_EQ (controllable->describe(), "controllable defines 0 parameters:\n");

    auto a = makeParameter (*floatType, "a");
    auto b = makeParameter (*boolType, "b");
    a->getValue()->setAsDouble (0.5);
    b->getValue()->setAsBool (true);
    controllable->addParameter (a.get(), false);
    controllable->addParameter (b.get(), false);
    // Lines follow the order of addition, and each value is formatted by its own type: 0.5 for the
    // float and true for the bool.
    EXPECT_EQ (controllable->describe(), "controllable defines 2 parameters:\na=0.5\nb=true\n");
}

TEST (Controllable, AReferencingControllableLeavesTheTransientFlagAlone)
{
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    auto parameter = makeParameter (*type, "p");
    // Set before the parameter is added, so an addParameter that reset the flag would be caught.
    // This overload takes no transient argument, unlike the one of BasicControllable.
    parameter->setTransient (true);
    juce::ReferenceCountedObjectPtr<ReferencingControllable> controllable (new ReferencingControllable());
    controllable->addParameter (parameter.get());
    EXPECT_TRUE (parameter->isTransient());
    EXPECT_EQ (controllable->findParameter ("p"), parameter.get());
}

TEST (Controllable, DestroyingItWhileParametersHaveListenersReleasesThemUnderTheMessageLock)
{
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    RecordingListener listener;
    // Declared outside the block so that the parameter outlives the controllable and its reference
    // count can still be read.
    tvnControllableAPI::Parameter::Ptr kept;
    {
        juce::ReferenceCountedObjectPtr<BasicControllable> controllable (new BasicControllable());
        auto parameter = makeParameter (*type, "p");
        controllable->addParameter (parameter.get(), false);
        parameter->addListener (&listener, false);
        kept = parameter.get();
    }
    // The controllable and the local pointer have both let go, which leaves kept as the single
    // owner.
    EXPECT_EQ (kept->getReferenceCount(), 1);
    kept->removeListener (&listener, false);
}

TEST (ParameterListeners, RegisterOnceButCountEveryAdd)
{
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    auto parameter = makeParameter (*type, "p");
    // The listener count is read through AbstractParameter, so the test stops at the next line if
    // the parameter is of another class.
    auto* impl = dynamic_cast<AbstractParameter*> (parameter.get());
    ASSERT_NE (impl, nullptr);
    RecordingListener listener;

    parameter->addListener (&listener, true);
    parameter->addListener (&listener, true);
    EXPECT_EQ (impl->getListenerCount(), 2);
    EXPECT_TRUE (parameter->hasListeners());

    parameter->getValue()->setAsInt (1);
    // Two registrations of one listener still give one call per change.
    EXPECT_EQ (listener.count(), 1);

    // Removing with the wrong flag leaves it registered in the other set.
    parameter->removeListener (&listener, false);
    EXPECT_TRUE (parameter->hasListeners());
    // The count went from 2 to 1 although the listener is still registered, so the counter and the
    // registrations are separate facts.
    EXPECT_EQ (impl->getListenerCount(), 1);

    parameter->removeListener (&listener, true);
    EXPECT_FALSE (parameter->hasListeners());
    parameter->addListener (nullptr, true); // counted, not registered
    EXPECT_FALSE (parameter->hasListeners());
    // The counter follows the calls and not the registrations: two adds, two removes and the null
    // add give 2 - 1 - 1 + 1 = 1.
    EXPECT_EQ (impl->getListenerCount(), 1);
}

TEST (ParameterListeners, ReplacingAValueNotifiesEvenWhenNothingMatches)
{
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    auto parameter = makeParameter (*type, "p");
    auto unrelated = makeParameter (*type, "q");
    RecordingListener listener;
    parameter->addListener (&listener, true);

    auto* oldMaximum = parameter->getMaximum();
    tvnControllableAPI::ParameterValue::Ptr replacement (type->createValue (parameter.get(), tvnControllableAPI::ValueRole::maximum));
    // The first argument names the value to be swapped out. It belongs to "q", so nothing in "p"
    // matches and the maximum stays, yet listeners are told.
    parameter->replaceValue (unrelated->getValue(), replacement.get());
    EXPECT_EQ (parameter->getMaximum(), oldMaximum);
    EXPECT_EQ (listener.count(), 1);

    // Asking the value itself to be replaced goes through to its parameter, which then returns the
    // new object and reports once more.
    oldMaximum->replaceWith (replacement.get());
    EXPECT_EQ (parameter->getMaximum(), replacement.get());
    EXPECT_EQ (listener.count(), 2);
    parameter->removeListener (&listener, true);
}

TEST (ScopedChangePostponer, ReportsEachChangedParameterOnceInReverseOrderOfAddition)
{
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    auto a = makeParameter (*type, "a");
    auto b = makeParameter (*type, "b");
    auto untouched = makeParameter (*type, "untouched");
    RecordingListener listener;
    for (auto* p : { a.get(), b.get(), untouched.get() })
        p->addListener (&listener, true);
    // Kept to show that the postponer leaves the parameter's strategy as it found it.
    auto* strategyBefore = a->getChangeListenerStrategy();
    {
        ScopedChangePostponer postponer;
        postponer.add (a.get());
        postponer.add (b.get());
        postponer.add (untouched.get());
        // Twenty writes in total, ten for each parameter, which must shrink to one report per
        // parameter.
        for (int i = 1; i <= 10; ++i)
        {
            a->getValue()->setAsInt (i);
            b->getValue()->setAsInt (-i);
        }
        EXPECT_EQ (listener.count(), 0);
    }
    // The last one added reports first. "untouched" was added too, but without a write it has
    // nothing to report.
    EXPECT_EQ (listener.receivedNames(), (std::vector<juce::String> { "b", "a" }));
    EXPECT_EQ (a->getChangeListenerStrategy(), strategyBefore);

    a->getValue()->setAsInt (0); // reports at once again
    // Two postponed reports plus this direct one make 3.
    EXPECT_EQ (listener.count(), 3);
    for (auto* p : { a.get(), b.get(), untouched.get() })
        p->removeListener (&listener, true);
}

TEST (ScopedChangePostponer, ANestedPostponerReportsAtItsOwnRelease)
{
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    auto parameter = makeParameter (*type, "p");
    RecordingListener listener;
    parameter->addListener (&listener, true);
    {
        ScopedChangePostponer outer;
        outer.add (parameter.get());
        {
            ScopedChangePostponer inner;
            inner.add (parameter.get());
            parameter->getValue()->setAsInt (1);
            parameter->getValue()->setAsInt (2);
        }
        // The inner postponer reports its two writes as one when it ends, even though the outer
        // one is still active.
        EXPECT_EQ (listener.count(), 1);
        parameter->getValue()->setAsInt (3);
        // With the inner one gone the outer one holds reports again, so the write of 3 is not
        // heard until the outer block closes.
        EXPECT_EQ (listener.count(), 1);
    }
    EXPECT_EQ (listener.count(), 2);
    parameter->removeListener (&listener, true);
}
