/*
 * Presses and releases a mouse button on a label in a small window and checks when its overlay
 * slider appears as a desktop window, where it sits, and how the label's text colour changes
 * meanwhile. The slider appears only some time after the press, so the tests pump messages after
 * pressing before they judge the outcome, while the effects of a release or of deleting the label
 * are checked at once. Each test starts from a fresh window, label and overlay.
 */
#include "ui/foundation/toolkit/SliderOverlay.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/WindowTestSupport.h"

#include <gtest/gtest.h>

using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;
using windowTest::Mouse;

namespace
{
// The two colours have to differ, because hidden text is recognised by the text colour being equal
// to the background colour.
const juce::Colour white (0xffffffff);
const juce::Colour background (0xff222324);

/** A 40 × 20 label at screen (100, 200) in a window, with a slider overlay placed centred
    left with an offset of (5, 0). */
struct OverlayFixture : public ::testing::Test
{
    OverlayFixture () : window ({90, 190, 100, 100})
    {
        label = new juce::Label ("gain", "-6.00dB");
        label->setColour (juce::Label::textColourId, white);
        label->setColour (juce::Label::backgroundColourId, background);
        window.addAndMakeVisible (label);
        label->setBounds (10, 10, 40, 20);
        overlay = SliderOverlay::attachTo (*label, new juce::Slider (),
                                           juce::Justification::centredLeft, {5, 0});
        slider = overlay->slider.get ();
        pumpMessagesFor (20);
    }

    // The SafePointer turns null when the slider is deleted, so the null check comes first and a
    // deleted slider counts as not shown.
    bool shown () const { return slider != nullptr && slider->isOnDesktop (); }

    windowTest::Window window;
    juce::Label* label = nullptr;
    SliderOverlay* overlay = nullptr;
    juce::Component::SafePointer<juce::Slider> slider;
};
} // namespace

TEST_F (OverlayFixture, HeldPressShowsTheSliderWindowOverTheLabelAndReleaseRestoresTheText)
{
    ASSERT_EQ (label->getScreenBounds (), juce::Rectangle<int> (100, 200, 40, 20));
    windowTest::sendMouse (*label, {20, 10}, Mouse::down);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shown (); }, 30000));
    // The left edge is 100 + 5 = 105. The label's middle is at y = 210, so a slider 40 high starts
    // at 190.
    EXPECT_EQ (slider->getScreenBounds (), juce::Rectangle<int> (105, 190, 60, 40));
    EXPECT_TRUE (slider->isAlwaysOnTop ());
    EXPECT_TRUE (slider->isVisible ());
    EXPECT_EQ (slider->getPeer ()->getStyleFlags () & 0x40000002, 0x40000002);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), background);

    windowTest::sendMouse (*label, {20, 10}, Mouse::up);
    EXPECT_FALSE (shown ());
    EXPECT_EQ (label->findColour (juce::Label::textColourId), white);
}

TEST_F (OverlayFixture, ShortClicksShowNothingAndLeaveTheColoursEvenAfterAShownSlider)
{
    const auto shortClick = [&]
    {
        windowTest::sendMouse (*label, {20, 10}, Mouse::down);
        windowTest::sendMouse (*label, {20, 10}, Mouse::up);
        // Pumping after the release gives a pending slider time to appear, so a release that
        // failed to cancel it would be noticed.
        pumpMessagesFor (350);
    };
    shortClick ();
    EXPECT_FALSE (shown ());
    EXPECT_EQ (slider->getPeer (), nullptr);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), white);

    // Once shown and released, a later short click must not restore the colour saved then.
    windowTest::sendMouse (*label, {20, 10}, Mouse::down);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shown (); }, 30000));
    windowTest::sendMouse (*label, {20, 10}, Mouse::up);
    // Green differs from the white saved at the earlier press, so a wrongly repeated restore would
    // show.
    const juce::Colour green (0xff00ff00);
    label->setColour (juce::Label::textColourId, green);
    shortClick ();
    EXPECT_FALSE (shown ());
    EXPECT_EQ (label->findColour (juce::Label::textColourId), green);
}

TEST_F (OverlayFixture, PressWhileTheLabelIsEditedDoesNothing)
{
    label->setEditable (true);
    label->showEditor ();
    ASSERT_TRUE (label->isBeingEdited ());
    windowTest::sendMouse (*label, {20, 10}, Mouse::down);
    EXPECT_FALSE (overlay->isTimerRunning ());
    // (The editor may close meanwhile when another window on the shared X server takes the
    // focus; the press stays ignored.)
    pumpMessagesFor (350);
    EXPECT_FALSE (shown ());
    EXPECT_EQ (label->findColour (juce::Label::textColourId), white);
    windowTest::sendMouse (*label, {20, 10}, Mouse::up);
    label->hideEditor (true);
}

TEST_F (OverlayFixture, DeletingTheLabelDeletesOverlayAndSliderAtOnce)
{
    windowTest::sendMouse (*label, {20, 10}, Mouse::down);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shown (); }, 30000));
    delete label;
    EXPECT_EQ (slider, nullptr);
    // The overlay's timer is gone with it: nothing fires later.
    pumpMessagesFor (250);
    // The release goes to the window because the pressed label no longer exists.
    windowTest::sendMouse (window, {5, 5}, Mouse::up);
}
