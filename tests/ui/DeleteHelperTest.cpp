#include "tests/support/MessagePump.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

#include <gtest/gtest.h>

using tarvon::ComponentOwnedLookAndFeelDeleteHelper;
using tarvon::ComponentOwnedObjectDeleteHelper;

namespace
{
/** Sets its flag when destroyed, so the test sees when it goes. */
struct Tracked
{
    explicit Tracked (bool& flag) : deleted (flag) {}
    ~Tracked () { deleted = true; }
    bool& deleted;
};

struct TrackedLookAndFeel : public juce::LookAndFeel_V4
{
    explicit TrackedLookAndFeel (bool& flag) : deleted (flag) {}
    ~TrackedLookAndFeel () override { deleted = true; }
    bool& deleted;
};

/** Looks at a component while it is being deleted: is its look and feel still the private
    one, and does that object still exist? Registered before the helper, it is told after it
    (listeners are told from the last added to the first). */
struct DeletionWatcher : public juce::ComponentListener
{
    DeletionWatcher (juce::LookAndFeel* privateLaf, bool& gone) : laf (privateLaf), lafGone (gone)
    {
    }
    void componentBeingDeleted (juce::Component& owner) override
    {
        called = true;
        wasReset = &owner.getLookAndFeel () != laf;
        aliveThen = !lafGone;
    }
    juce::LookAndFeel* laf;
    bool& lafGone;
    bool called = false, wasReset = false, aliveThen = false;
};
} // namespace

TEST (DeleteHelper, APrivateLookAndFeelIsDetachedDuringDeletionAndGoesOnTheNextLoopPass)
{
    bool lafGone = false;
    auto label = std::make_unique<juce::Label> ();
    auto* laf = new TrackedLookAndFeel (lafGone);
    label->setLookAndFeel (laf);
    DeletionWatcher watcher (laf, lafGone);
    label->addComponentListener (&watcher);
    ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach (
        *label, laf, true, new ComponentOwnedLookAndFeelDeleteHelper ());
    ASSERT_EQ (&label->getLookAndFeel (), laf);

    label.reset ();
    ASSERT_TRUE (watcher.called);
    EXPECT_TRUE (watcher.wasReset);
    EXPECT_TRUE (watcher.aliveThen);
    EXPECT_FALSE (lafGone);

    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return lafGone; }));
}

TEST (DeleteHelper, WithoutAsynchronousDeletionTheObjectGoesWithinTheOwnersDestruction)
{
    bool gone = false;
    auto owner = std::make_unique<juce::Component> ();
    ComponentOwnedObjectDeleteHelper<Tracked>::attach (*owner, new Tracked (gone), false);
    owner.reset ();
    EXPECT_TRUE (gone);
}

TEST (DeleteHelper, TwoHelpersOnOneComponentEachDeleteOnlyTheirOwnObject)
{
    bool first = false, second = false;
    {
        juce::Component owner;
        ComponentOwnedObjectDeleteHelper<Tracked>::attach (owner, new Tracked (first), false);
        ComponentOwnedObjectDeleteHelper<Tracked>::attach (owner, new Tracked (second), true);
        ComponentOwnedObjectDeleteHelper<Tracked>::attach (owner, nullptr, true); // only itself
    }
    EXPECT_TRUE (first);
    EXPECT_FALSE (second);
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return second; }));
}
