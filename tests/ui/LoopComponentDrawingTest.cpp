/*
 * Checks how the parts of the loops view draw themselves and answer the mouse: the keys, the solo
 * and mute columns, the pads and the position cursor. Mouse events are built by hand and passed
 * straight to the component's handlers, and the results are read from the mixer, the selection and
 * the pixels of snapshots. Changes made through parameters or the mixer can reach the components
 * by way of messages, so several tests pump messages before they look. The cursor tests use a real
 * window because the cursor follows the position only while it is showing.
 */
#include "engine/core/SonivoLoop.h"
#include "engine/looptime/SonivoLoopTimeline.h"
#include "tests/ui/LoopsViewTestSupport.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/player/SonivoPalette.h"
#include "ui/player/WavelensCursor.h"

#include <gtest/gtest.h>

using namespace sonivo::test;

namespace
{
// Makes a single click without a drag, with the position local to the component. The event and the
// press share one position and time, so it serves for both mouseDown and mouseUp.
juce::MouseEvent clickAt (juce::Component& component, juce::Point<int> at, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime ();
    return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), at.toFloat (), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, at.toFloat (), now, 1, false);
}

// Renders the component alone at scale 1, so x and y are its own coordinates and siblings lying
// over it don't show.
juce::Colour pixel (juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot (c.getLocalBounds (), true, 1.0f).getPixelAt (x, y);
}

class LoopKeys : public LoopsViewFixture
{
};

TEST_F (LoopKeys, KeyColoursFollowTheLoopState)
{
    loadLoops ({0, 3, 4});
    view->setSize (1000, 201);
    // Makes loop 0 the edit loop, which gives the first case its colour although the loop is
    // triggered as well.
    view->selectLoop (0);
    param (0, "trigger")->getValue ()->setAsBool (true);
    param (2, "trigger")->getValue ()->setAsBool (true);
    struct Case
    {
        int loop;
        juce::uint32 colour;
    };
    for (const auto& c : std::vector<Case>{{0, 0xffff5c00u},  // edit loop, even while triggered
                                           {2, 0xff96948cu},  // white, triggered
                                           {4, 0xff414444u},  // white, holding a sample
                                           {5, 0xff2a2b2du},  // white, empty
                                           {3, 0xffadaba2u},  // black, holding a sample
                                           {1, 0xff363739u}}) // black, empty
    {
        auto& key = *view->keyComponents[c.loop];
        EXPECT_EQ (pixel (key, key.getWidth () / 2, 3).getARGB (), c.colour) << c.loop;
    }
    // Both triggers are released again so that no loop is left triggered when the fixture is torn
    // down.
    param (0, "trigger")->getValue ()->setAsBool (false);
    param (2, "trigger")->getValue ()->setAsBool (false);
}

TEST_F (LoopKeys, OnlyTheCKeysCarryALabel)
{
    view->setSize (1000, 201);
    for (int i = 0; i < 72; ++i)
    {
        auto& key = *view->keyComponents[i];
        const auto image = key.createComponentSnapshot (key.getLocalBounds (), true, 1.0f);
        int dark = 0;
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                dark += image.getPixelAt (x, y).getBrightness () < 0.1f ? 1 : 0;
        // The faces of empty keys, 0xff2a2b2d and 0xff363739, have a brightness of 45/255 = 0.18
        // and 57/255 = 0.22, so they stay above the limit of 0.1 and only darker ink counts. A
        // fully transparent pixel would count as dark too. Indices 0, 12, 24, 36, 48 and 60 are
        // the ones expected to have a label.
        EXPECT_EQ (dark > 0, i % 12 == 0) << i;
    }
}

TEST_F (LoopKeys, WhiteOutlinesOnlyInAMultiSelection)
{
    view->setSize (1000, 201);
    auto& key = *view->keyComponents[4]; // a white key with no black key on its left edge
    // One pixel inside the left edge at half height, in the view's coordinates, because the
    // snapshot below is taken of the whole view.
    const auto probe = key.getBounds ().getCentre ().withX (key.getX () + 1);
    auto brightnessAt = [&]
    {
        return view->createComponentSnapshot (view->getLocalBounds (), true, 1.0f)
            .getPixelAt (probe.x, probe.y).getBrightness ();
    };
    // The overlay is part of the view's snapshot and could change the probed pixel.
    view->infoOverlay->setVisible (false);
    view->selectLoop (4);
    const float single = brightnessAt ();
    // Selecting loop 7 as well turns the single selection into a multiple one, while the probed
    // key stays the same.
    view->addLoopToSelection (7, true, false, true);
    const float multi = brightnessAt ();
    EXPECT_GT (multi, single + 0.2f);
}

TEST_F (LoopKeys, SoloMuteColumnTogglesAndShowsTheLetters)
{
    view->setNumLoopsPerRow (0, 72);
    view->setNumRows (0, 1);
    view->setSize (1000, 200);
    auto& column = *view->soloMuteComponents[9];
    auto& mixer = *engine->getLoopMixer ();
    // The click points come from the drawn letters, so they follow any change in the column's
    // layout.
    const auto s = column.soloPath.getBounds ().getCentre ().toInt ();
    const auto m = column.mutePath.getBounds ().getCentre ().toInt ();
    // Only the release is sent, so the toggle has to happen in mouseUp.
    column.mouseUp (clickAt (column, m, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (mixer.isLoopMuted (9));
    column.mouseUp (clickAt (column, s, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (mixer.isLoopSoloed (9));
    // Lets the column hear of the mixer's change before it is drawn.
    pumpMessagesFor (30);
    bool soloPink = false;
    const auto image = column.createComponentSnapshot (column.getLocalBounds (), false, 1.0f);
    // Only the upper half is searched, so pink ink in the lower half can't pass for a lit "S". The
    // colour must match exactly, which blended edge pixels don't.
    for (int y = 0; y < image.getHeight () / 2; ++y)
        for (int x = 0; x < image.getWidth (); ++x)
            soloPink = soloPink || image.getPixelAt (x, y).getARGB () == 0xffdf1379u;
    EXPECT_TRUE (soloPink);
    // Clicks on the letters must not select the loop as well.
    EXPECT_TRUE (selected ().isEmpty ());
}

class LoopPads : public LoopsViewFixture
{
protected:
    // Switches the view to pads and sizes it, so that the pads have bounds and paths to click on.
    // The pad returned belongs to loop 2, which the tests load beforehand.
    PadComponent& showPads ()
    {
        view->setViewMode (1);
        view->setSize (600, 100);
        return *view->padComponents[2];
    }
};

TEST_F (LoopPads, RingTriggersAndSelectsLettersToggleCornersDoNothing)
{
    loadLoops ({2, 3});
    // Keeps audio blocks running for the whole test, since the trigger is checked only after the
    // engine has processed some.
    AudioCallbackThread audio (*engine->getAudioSource (), SonivoEngine::outputChannels);
    auto& pad = showPads ();
    auto& mixer = *engine->getLoopMixer ();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // Corner: nothing.
    pad.mouseDown (clickAt (pad, {pad.getWidth () - 3, 3}, left));
    pad.mouseUp (clickAt (pad, {pad.getWidth () - 3, 3}, left));
    EXPECT_TRUE (view->getSelection ().isEmpty ());
    EXPECT_FALSE (mixer.isLoopMuted (2));

    // "M": mutes without selecting.
    const auto m = pad.mutePath.getBounds ().getCentre ().toInt ();
    pad.mouseDown (clickAt (pad, m, left));
    pad.mouseUp (clickAt (pad, m, left));
    EXPECT_TRUE (mixer.isLoopMuted (2));
    EXPECT_TRUE (view->getSelection ().isEmpty ());

    // Ring: triggers and selects.
    const auto centre = pad.cursor->getBounds ().getCentre ();
    pad.mouseDown (clickAt (pad, centre, left));
    // The button is still held while the blocks pass, so the trigger and the selection are both
    // seen to come from the press and not from the release.
    audio.waitForBlocks (8);
    EXPECT_TRUE (engine->getLoop (2)->isTriggered ());
    EXPECT_EQ (view->getSelection (), juce::Array<int> ({2}));
    pad.mouseUp (clickAt (pad, centre, left));

    // Ctrl on "S" of another pad adds it to the selection instead of soloing.
    auto& other = *view->padComponents[3];
    const auto s = other.soloPath.getBounds ().getCentre ().toInt ();
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    other.mouseDown (clickAt (other, s, ctrl));
    other.mouseUp (clickAt (other, s, ctrl));
    // Loop 2 is still selected from the ring click, so the ctrl click has added to the selection
    // and not replaced it.
    EXPECT_EQ (view->getSelection (), juce::Array<int> ({2, 3}));
    EXPECT_FALSE (mixer.isLoopSoloed (3));
}

TEST_F (LoopPads, RingShowsTheOverviewTurnedByReverseAndOrangeForTheEditLoop)
{
    loadLoops ({2});
    auto& pad = showPads ();
    // With loop 5 as the edit loop, pad 2 is drawn in the ordinary icon colour that is counted
    // next.
    view->selectLoop (5);
    pad.updateState ();
    // Counts the pixels of exactly this colour in the left and right halves of the ring's image.
    auto countSides = [&] (juce::Colour colour)
    {
        const auto& image = pad.waveformImage;
        int left = 0, right = 0;
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                if (image.getPixelAt (x, y).getARGB () == colour.getARGB ())
                    (x < image.getWidth () / 2 ? left : right) += 1;
        return std::make_pair (left, right);
    };
    const auto forward = countSides (SonivoPalette::iconColour);
    // Position 0.25 points to three o'clock, so the first half of a loop covers the right side.
    // The margin of 20 pixels keeps small drawing differences from deciding the result.
    EXPECT_GT (forward.second, forward.first + 20); // the loud first half is on the right

    param (2, "globalReverse")->getValue ()->setAsBool (true);
    pumpMessagesFor (30);
    // Reversing takes effect with a delay, so the image is refreshed only once the loop has
    // settled.
    ASSERT_TRUE (waitUntilSettled (2));
    pad.updateState ();
    const auto reversed = countSides (SonivoPalette::iconColour);
    EXPECT_GT (reversed.first, reversed.second + 20);

    view->selectLoop (2);
    pumpMessagesFor (30);
    pad.updateState ();
    // The loop is still reversed, so its loud half is on the left and that is where the accent
    // colour is looked for.
    EXPECT_GT (countSides (SonivoPalette::accentColour).first, 0);
}

class CursorWindow : public LoopsViewFixture
{
protected:
    // Sets up a 100 by 100 cursor for loop 5 in a window on the desktop, with the cursor's centre
    // at (50, 50) in its own coordinates.
    CursorWindow ()
    {
        window = std::make_unique<windowTest::Window> (juce::Rectangle<int> (50, 50, 120, 120));
        cursor = new WavelensCursor (5);
        cursor->setBounds (10, 10, 100, 100);
        window->addAndMakeVisible (cursor);
        cursor->attachToLoop (nullptr, instance.get ());
        currentTime = engine->getControllable ()->findParameter ("loop5.currentTime");
        if (currentTime == nullptr) // the position lives in the loop's timeline
            currentTime = engine->getLoop (5)->getLoopTimeline ().getPositionParameter ().get ();
    }
    ~CursorWindow () override { window = nullptr; }

    std::unique_ptr<windowTest::Window> window;
    WavelensCursor* cursor = nullptr;
    tvnControllableAPI::Parameter* currentTime = nullptr;
};

TEST_F (CursorWindow, FollowsThePositionOnlyWhileShowingAndOnlyBeyondTheThreshold)
{
    ASSERT_NE (currentTime, nullptr);
    EXPECT_EQ (cursor->currentTimeParameter, currentTime);
    // A full turn is one pass through the loop, so 0.25 gives 0.25 × 2π = 1.5708 rad.
    currentTime->getValue ()->setAsDouble (0.25);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cursor->displayedAngle > 1.5f; }, 2000));
    EXPECT_NEAR (cursor->displayedAngle, 1.5707964f, 1e-5);
    // The hand runs from the centre to three o'clock.
    const auto hand = cursor->handPath.getBounds ();
    EXPECT_NEAR (hand.getX (), 50.0f, 1.5f);
    EXPECT_NEAR (hand.getRight (), 100.0f, 1.5f);
    EXPECT_NEAR (hand.getCentreY (), 50.0f, 1.5f);

    // A move below 0.0001 rad is not drawn.
    currentTime->getValue ()->setAsDouble (0.25 + 0.00001);
    pumpMessagesFor (80);
    EXPECT_FLOAT_EQ (cursor->displayedAngle, 1.5707964f);

    // Hidden: no work; shown again: catches up.
    window->setVisible (false);
    // Position 0.5 is an angle of π, yet the hidden cursor has to stay at 1.5708.
    currentTime->getValue ()->setAsDouble (0.5);
    pumpMessagesFor (80);
    EXPECT_NEAR (cursor->displayedAngle, 1.5707964f, 1e-5);
    window->setVisible (true);
    // The position isn't set again after the window is shown, so the cursor has to read the
    // current value by itself to get past 3.0.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cursor->displayedAngle > 3.0f; }, 2000));
}

TEST_F (CursorWindow, DrawsTheTrailOnlyWhileTheLoopPlays)
{
    currentTime->getValue ()->setAsDouble (0.125);
    // Waits until the hand is at 0.125 × 2π = 0.785 rad, so that both snapshots below show the
    // same position.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cursor->displayedAngle > 0.7f; }, 2000));
    ASSERT_EQ (cursor->trailPaths.size (), 5);
    auto litPixels = [&]
    {
        const auto image = cursor->createComponentSnapshot (cursor->getLocalBounds (), false, 1.0f);
        int n = 0;
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                n += image.getPixelAt (x, y).getAlpha () > 0 ? 1 : 0;
        return n;
    };
    const int stopped = litPixels ();
    cursor->playingParameter->getValue ()->setAsBool (true);
    // No messages are pumped between the two snapshots, so the playing state has to be picked up
    // when the cursor paints.
    const int playing = litPixels ();
    cursor->playingParameter->getValue ()->setAsBool (false);
    EXPECT_GT (playing, stopped);
}

TEST_F (CursorWindow, LeavesTheListenerListWhenDestroyed)
{
    // Loop 40 is used because the fixture's own cursor already listens to loop 5.
    auto* own = engine->getLoop (40)->getLoopTimeline ().getPositionParameter ().get ();
    ASSERT_NE (own, nullptr);
    // Something else may be listening already, so the state at the end is compared with this one
    // and not with false.
    const bool before = own->hasListeners ();
    {
        WavelensCursor other (40);
        // Attaching alone registers the listener; this cursor is never put into a window.
        other.attachToLoop (nullptr, instance.get ());
        EXPECT_TRUE (own->hasListeners ());
    }
    EXPECT_EQ (own->hasListeners (), before);
}
} // namespace
