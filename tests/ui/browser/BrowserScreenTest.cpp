/*
 * Checks the browser screen as a whole: how it divides its height among its areas, what it
 * registers in the engine's controllable, how its host reaches the player instance, and which
 * drags bring the loop editor back. The tests import no banks, since none of them looks at library
 * rows. Layout is checked by setting a size and reading the areas' bounds, and drags by handing
 * made-up mouse events straight to the screen.
 */
#include "tests/ui/browser/BrowserFixture.h"

#include <gtest/gtest.h>

namespace browserTest
{
namespace
{
class BrowserScreenTest : public BrowserFixture
{
protected:
    // Builds a left-button drag already under way, without moving the real pointer. Both points
    // are relative to the screen component, and from is stored as the press position, so the
    // distance the screen measures is to minus from.
    juce::MouseEvent dragEvent (juce::Point<float> from, juce::Point<float> to)
    {
        auto source = juce::Desktop::getInstance ().getMainMouseSource ();
        return juce::MouseEvent (
            source, to, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
            0.0f, 0.0f, 0.0f, screen.get (), screen.get (), juce::Time::getCurrentTime (), from,
            juce::Time::getCurrentTime (), 1, true);
    }
};

// A screen size and mode with the bounds expected for each area, in the screen's own coordinates.
struct LayoutCase
{
    int width, height;
    bool browserOnly;
    juce::Rectangle<int> filter, sync, list, prelisten;
};

// The three bars get equal heights, a gap of 2 follows the filter area, and the list takes the
// rest: at 503 high, 503 - 3 x 27 - 2 = 420. The list is one pixel narrower than the screen unless
// the browser is shown alone.
TEST_F (BrowserScreenTest, AreasAreStackedByTheShareOfTheHeightWithTheListBetween)
{
    const LayoutCase cases[] = {
        // H 10: round (0.545) = 1 each, a gap of 2, the list takes the 5 left.
        {300, 10, false, {0, 0, 300, 1}, {0, 3, 300, 1}, {0, 4, 299, 5}, {0, 9, 300, 1}},
        // H 1: no share; the gap takes the one pixel.
        {300, 1, false, {0, 0, 300, 0}, {0, 1, 300, 0}, {0, 1, 299, 0}, {0, 1, 300, 0}},
        // 503 x 0.0545 = 27.41: 27 each.
        {672, 503, false, {0, 0, 672, 27}, {0, 29, 672, 27}, {0, 56, 671, 420}, {0, 476, 672, 27}},
        {672, 503, true, {0, 0, 672, 27}, {0, 29, 672, 27}, {0, 56, 672, 420}, {0, 476, 672, 27}},
        // H 110: 5.995 rounds to 6; W 1 leaves the list no width.
        {1, 110, false, {0, 0, 1, 6}, {0, 8, 1, 6}, {0, 14, 0, 90}, {0, 104, 1, 6}},
    };

    showBrowser (400, 300);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) +
                      (c.browserOnly ? " browser only" : ""));
        browserOnlyMode ().value.set (c.browserOnly);
        screen->setSize (c.width, c.height);
        // The third and fourth cases differ only in the mode, so setSize sees no change and would
        // not lay out again. The direct call also applies the mode at once instead of waiting for
        // its message.
        screen->resized ();
        EXPECT_EQ (screen->getFilterArea ().getBounds (), c.filter);
        EXPECT_EQ (screen->getSyncArea ().getBounds (), c.sync);
        EXPECT_EQ (screen->getListArea ().getBounds (), c.list);
        EXPECT_EQ (screen->getPrelistenArea ().getBounds (), c.prelisten);
    }
}

TEST_F (BrowserScreenTest, TheListAreaIsNotPlacedBeforeConnectAndFollowsBrowserOnlyModeAfter)
{
    // Only the screen's own connect is left out; showBrowser still connects the list area to the
    // host. An empty rectangle therefore shows that placing the list depends on the screen being
    // connected.
    showBrowser (400, 300, false);
    EXPECT_EQ (screen->getListArea ().getBounds (), juce::Rectangle<int> ());
    EXPECT_EQ (screen->getFilterArea ().getWidth (), 400);

    screen->connect ();
    // Connecting leaves the size as it was, so the layout is asked for directly.
    screen->resized ();
    EXPECT_EQ (screen->getListArea ().getWidth (), 399);

    // The change reaches the screen through the flag's message-thread listeners.
    browserOnlyMode ().value.set (true);
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil (
        [this] { return screen->getListArea ().getWidth () == 400; }, 2000));
}

TEST_F (BrowserScreenTest, TheViewFlagsAreRegisteredInTheEngineControllable)
{
    // The main view's own browser registered a pair already; this screen adds its own.
    auto countNamed = [this] (const char* name)
    {
        int n = 0;
        for (auto* parameter : root->getParameters ())
            n += parameter->getName () == name ? 1 : 0;
        return n;
    };
    // Counted before the screen exists, so the test checks the increase and does not depend on how
    // many flags are there already.
    const int vivaroBefore = countNamed ("VivaroSelectionOnOff");
    const int aliasBefore = countNamed ("ShowAliasNamesOnOff");
    showBrowser (400, 300);
    EXPECT_EQ (countNamed ("VivaroSelectionOnOff"), vivaroBefore + 1);
    EXPECT_EQ (countNamed ("ShowAliasNamesOnOff"), aliasBefore + 1);
    for (const auto* name : {"VivaroSelectionOnOff", "ShowAliasNamesOnOff"})
    {
        auto* flag = root->findParameter (name);
        ASSERT_NE (flag, nullptr) << name;
        EXPECT_FALSE (flag->getValue ()->getAsBool ()) << name;
    }
}

TEST_F (BrowserScreenTest, TheHostReachesTheInstancesEngineLibraryAndMainViewScreens)
{
    EXPECT_EQ (&host.getControllable (), instance->engine->getControllable ());
    EXPECT_EQ (host.getLibrary (), instance->sampleLibrary.get ());
    EXPECT_EQ (host.getLibrary (), instance->engine->getLibrary ());

    // The main view's screens; hiding the last one shown is refused.
    ASSERT_NE (instance->gui->mainComponent, nullptr);
    // Both screens are switched on first, so the starting state is known before anything is
    // hidden.
    host.updateScreenLayout (0, true);
    host.updateScreenLayout (1, true);
    EXPECT_TRUE (host.isScreenShown (0));
    EXPECT_TRUE (host.isScreenShown (1));
    EXPECT_EQ (instance->gui->mainComponent->screenFlags.countNumberOfSetBits (), 2);
    // Hiding 0 leaves 1 as the last screen, so the next call must have no effect. Below, 0 is
    // shown again before 1 is hidden, and then the same request succeeds.
    host.updateScreenLayout (0, false);
    host.updateScreenLayout (1, false);
    EXPECT_FALSE (host.isScreenShown (0));
    EXPECT_TRUE (host.isScreenShown (1));
    host.updateScreenLayout (0, true);
    host.updateScreenLayout (1, false);
    EXPECT_TRUE (host.isScreenShown (0));
    EXPECT_FALSE (host.isScreenShown (1));
}

TEST_F (BrowserScreenTest, OnlyASidewaysDragOfMoreThanTenPixelsBringsTheLoopEditorBack)
{
    showBrowser (400, 300);
    // At a height of 300 the filter area is round (16.35) = 16 high, so the gap covers y 16 and
    // 17.
    const juce::Point<float> press (200.0f, 17.0f); // the gap below the filter area
    const struct
    {
        float dx, dy;
        bool shows;
    } cases[] = {{10.0f, 0.0f, false}, {-10.0f, 0.0f, false}, {10.4f, 0.0f, false},
                 {0.0f, 80.0f, false}, {11.0f, 0.0f, true},   {-11.0f, 5.0f, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        // Screen 1 is shown before 0 is hidden, because the host refuses to hide the last screen
        // shown. Repeating this for each case also undoes a drag that brought screen 0 back.
        host.updateScreenLayout (1, true);
        host.updateScreenLayout (0, false); // the browser alone
        ASSERT_FALSE (host.isScreenShown (0));
        screen->mouseDrag (dragEvent (press, press + juce::Point<float> (c.dx, c.dy)));
        EXPECT_EQ (host.isScreenShown (0), c.shows);
        EXPECT_TRUE (host.isScreenShown (1));
    }
}
} // namespace
} // namespace browserTest
