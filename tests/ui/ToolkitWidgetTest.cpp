/*
 * Tests the toolkit's state button, tab manager and overlay hide button without a visible window.
 * The state button is driven synchronously: tests call setState, mouseUp and timerCallback
 * themselves and compare the log of state callbacks with the exact expected order. Tab and hide
 * buttons are clicked with triggerClick, which is asynchronous, so the message loop has to run
 * before the result can be checked.
 */
#include "ui/foundation/toolkit/MultiStateButton.h"
#include "ui/foundation/toolkit/OverlayManager.h"
#include "ui/foundation/toolkit/TabManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarvon::MultiStateButton;

namespace
{
/** A state that records the calls it gets into a shared log. */
struct RecordingState : public MultiStateButton::State
{
    RecordingState (std::string n, std::vector<std::string>& l, int interval)
        : name (std::move (n)), log (l), animationInterval (interval)
    {
    }
    void paint (juce::Graphics&, bool, bool, juce::Rectangle<float>) override {}
    int getAnimationInterval () override { return animationInterval; }
    float getAnimationProgress () override { return progress; }
    void finishAnimation () override { log.push_back (name + ".finish"); }
    void stateEntered () override { log.push_back (name + ".entered"); }
    void stateLeft () override { log.push_back (name + ".left"); }

    std::string name;
    // A reference to the fixture's log, shared by all three states, so that one list shows the
    // order of calls across them.
    std::vector<std::string>& log;
    int animationInterval;
    // Set directly by the tests to play the part of a running animation.
    float progress = 0.0f;
};

struct CountingListener : public MultiStateButton::Listener
{
    void buttonClicked (MultiStateButton* b) override
    {
        ++clicks, modifiers = b->lastMouseUpModifiers;
    }
    void buttonStateChanged (MultiStateButton*) override { ++changes; }
    int clicks = 0, changes = 0;
    juce::ModifierKeys modifiers;
};

/** A button with a static state 0, an animated state 1 (30 ms) and a static state 2. */
struct ButtonFixture : public ::testing::Test
{
    ButtonFixture ()
    {
        button.addState (still = new RecordingState ("still", log, 0));
        button.addState (animated = new RecordingState ("animated", log, 30));
        button.addState (other = new RecordingState ("other", log, 0));
        // Added after the states, so listener counts cover only what happens from here on.
        button.addListener (&listener);
        button.setSize (40, 20);
    }

    // Hands a hand-made mouse-up straight to the button, with no mouse-down and no message loop.
    // The position (5, 5) lies inside the 40 x 20 button, and the event is a single click without
    // dragging.
    void clickWith (juce::ModifierKeys mods)
    {
        auto source = juce::Desktop::getInstance ().getMainMouseSource ();
        const juce::MouseEvent event (source, {5.0f, 5.0f}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &button, &button, juce::Time::getCurrentTime (), {5.0f, 5.0f},
                                      juce::Time::getCurrentTime (), 1, false);
        button.mouseUp (event);
    }

    // Declared before the button so that it is destroyed after it, since the states keep a
    // reference to it.
    std::vector<std::string> log;
    MultiStateButton button;
    RecordingState *still, *animated, *other;
    CountingListener listener;
};
} // namespace

TEST_F (ButtonFixture, AStaticStateSwitchesAtOnceAndNotifiesOnce)
{
    button.setState (2, true);
    EXPECT_EQ (button.currentIndex, 2);
    // The exact match also shows that adding the states logged nothing: state 0 became current
    // without an entered call.
    EXPECT_EQ (log, (std::vector<std::string>{"still.left", "other.entered"}));
    EXPECT_FALSE (button.isTimerRunning ());
    EXPECT_EQ (listener.changes, 1);

    // Valid indices are 0 to 2. The current index, one past the end and a negative one are all
    // ignored without a notification.
    button.setState (2, true); // the current one
    button.setState (3, true); // outside
    button.setState (-1, true);
    EXPECT_EQ (listener.changes, 1);
}

TEST_F (ButtonFixture, EnteringAnAnimatedStateRunsTheTimerAtItsInterval)
{
    button.setState (1, true);
    EXPECT_TRUE (button.isTimerRunning ());
    EXPECT_EQ (button.getTimerInterval (), 30);
}

TEST_F (ButtonFixture, LeavingAnAnimatedStateWaitsForProgressOfExactlyOne)
{
    button.setState (1, true);
    // Drops the entries and the count from entering state 1, so that the checks below see only the
    // departure.
    log.clear ();
    listener.changes = 0;

    // An animated state is not left at once. It is asked to finish, while the index stays at 1 and
    // the target waits as pending.
    button.setState (2, true);
    EXPECT_EQ (button.currentIndex, 1);
    EXPECT_TRUE (button.pendingTransition);
    EXPECT_EQ (log, (std::vector<std::string>{"animated.finish"}));

    // Calling the timer callback by hand replaces waiting for real ticks. At 0.999 the tick must
    // change nothing.
    animated->progress = 0.999f;
    button.timerCallback ();
    EXPECT_EQ (button.currentIndex, 1);
    EXPECT_EQ (listener.changes, 0);

    animated->progress = 1.0f;
    button.timerCallback ();
    EXPECT_EQ (button.currentIndex, 2);
    EXPECT_FALSE (button.pendingTransition);
    EXPECT_EQ (button.pendingIndex, 0);
    // State 2 has an interval of 0, so no timer is needed after the switch.
    EXPECT_FALSE (button.isTimerRunning ());
    EXPECT_EQ (listener.changes, 1);
    // The finish request appears once, so the ticks in between did not repeat it.
    EXPECT_EQ (log,
               (std::vector<std::string>{"animated.finish", "animated.left", "other.entered"}));
}

TEST_F (ButtonFixture, AClickWhileAChangeIsPendingReachesNoListenerButKeepsItsModifiers)
{
    button.cycleOnClick = true;
    clickWith (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (button.currentIndex, 1); // cycled from the static state at once
    EXPECT_EQ (listener.clicks, 1);

    button.setState (0, true); // waits for the animation
    // Progress is still 0, so the change to state 0 cannot complete. Without a pending change the
    // second click would prove nothing.
    ASSERT_TRUE (button.pendingTransition);
    const juce::ModifierKeys popup (juce::ModifierKeys::rightButtonModifier |
                                    juce::ModifierKeys::shiftModifier);
    clickWith (popup);
    // The blocked click neither notifies nor cycles, yet the button still stores its modifiers.
    EXPECT_EQ (listener.clicks, 1);
    EXPECT_EQ (button.currentIndex, 1);
    EXPECT_EQ (button.lastMouseUpModifiers, popup);
}

TEST (TabManager, TheFirstTabAddedIsSelectedAndItsButtonOn)
{
    tarvon::TabManager tabs (123);
    juce::Component first, second;
    tabs.addTab (&first);
    tabs.addTab (&second);

    // Adding the first tab selects it and puts its content into the layout. Content of an
    // unselected tab has no parent component.
    EXPECT_EQ (tabs.currentTabIndex, 0);
    ASSERT_EQ (tabs.tabs.size (), 2);
    EXPECT_TRUE (tabs.tabs[0]->button->getToggleState ());
    EXPECT_FALSE (tabs.tabs[1]->button->getToggleState ());
    EXPECT_EQ (tabs.tabs[1]->button->getRadioGroupId (), 123);
    EXPECT_EQ (first.getParentComponent (), &tabs.layoutRoot->layoutComponent);
    EXPECT_EQ (second.getParentComponent (), nullptr);

    // Radio groups work among siblings: the owner places the buttons in one parent.
    juce::Component bar;
    bar.addAndMakeVisible (*tabs.tabs[0]->button);
    bar.addAndMakeVisible (*tabs.tabs[1]->button);
    // triggerClick only posts a message; the loop run for 50 ms on the next line delivers it.
    tabs.tabs[1]->button->triggerClick ();
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);
    EXPECT_EQ (tabs.currentTabIndex, 1);
    EXPECT_EQ (second.getParentComponent (), &tabs.layoutRoot->layoutComponent);
    EXPECT_EQ (first.getParentComponent (), nullptr);
    EXPECT_FALSE (tabs.tabs[0]->button->getToggleState ());

    tabs.selectTab (7); // outside: nothing changes
    EXPECT_EQ (tabs.currentTabIndex, 1);
    tabs.tabs[1]->button->triggerClick (); // the selected tab again: its content stays
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);
    EXPECT_EQ (tabs.currentTabIndex, 1);
    EXPECT_EQ (second.getParentComponent (), &tabs.layoutRoot->layoutComponent);
    // Detaches the buttons from the temporary bar without deleting them.
    bar.removeAllChildren ();
}

TEST (HideButton, ClickingUnhostsTheOverlayAndClearsItsContentWhenAsked)
{
    juce::Component view;
    tarvon::Layout::LayoutRoot overlay;
    overlay.setHostComponent (&view);
    // A SafePointer becomes null when its component is deleted, which is how the test tells kept
    // content from cleared content.
    juce::Component::SafePointer<juce::Component> message (new juce::Component ());
    overlay.getContent ()->addChildSection ("Message")->attachComponent (message.getComponent (),
                                                                         true);

    // With false the click only removes the overlay from its host; the message survives.
    tarvon::OverlayManager::HideButton keep ("OK", overlay, false);
    keep.triggerClick ();
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);
    EXPECT_EQ (overlay.hostComponent.get (), nullptr);
    EXPECT_EQ (view.getNumChildComponents (), 0);
    EXPECT_NE (message.getComponent (), nullptr);

    // The first click removed the host, so the overlay is hosted again to let the second button
    // show both effects, unhosting and clearing.
    overlay.setHostComponent (&view);
    tarvon::OverlayManager::HideButton clear ("OK", overlay, true);
    clear.triggerClick ();
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);
    // Clearing deletes the attached message as well as removing its section.
    EXPECT_EQ (message.getComponent (), nullptr);
    EXPECT_EQ (overlay.hostComponent.get (), nullptr);
    EXPECT_TRUE (overlay.getContent ()->children.isEmpty ());
}
