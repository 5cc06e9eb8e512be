/*
 * Checks the player's main view from outside: its layout, which of its two screens show, overlays,
 * modal dialogs, tooltips, its OpenGL context and the product mark. The two parameterised fixtures
 * take an engine kind and build their services from it, then views over those services, so the
 * same expectations hold for both kinds. Tests drive a view directly or through parameters; a
 * parameter change reaches the view on the message thread, so messages must be pumped before the
 * result is read. Dialog tests schedule their answer first, because the call that shows the dialog
 * blocks until it is closed.
 */
#include "tests/support/MessagePump.h"
#include "tests/ui/MainViewServicesUnderTest.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/foundation/toolkit/ColoredBox.h"
#include "ui/player/SonivoMainComponent.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

using mainViewTest::Engine;

struct MainComponentFixture : public ::testing::TestWithParam<Engine>
{
    bool browserOnly () const { return main.browserOnlyMode.value.get (); }

    /** Sets a parameter and waits for the message-thread listener to run. */
    void setBrowserOnly (bool value)
    {
        main.browserOnlyMode.value.set (value);
        sonivo::test::pumpMessagesFor (50);
    }

    // Must stay above main: the view is built over these services, and members are destroyed in
    // reverse order, so the view goes first. The constructor behind makeServices sets the common
    // settings again, so a value changed by one test does not carry over to the next through the
    // process-wide settings.
    std::unique_ptr<mainViewTest::ServicesUnderTest> services{mainViewTest::makeServices (GetParam ())};
    SonivoMainComponent main{services->get ()};
};

// One size and mode with the expected bounds. The browser box is inset by m, the Wavelens box is
// not. Split at 672 × 503: t = 20, k = 106, b = 377, m = 2, g = 336, so the browser gets (m, t +
// m, g - m, b - 2m) = (2, 22, 334, 373). Alone it is W - 2m wide.
struct LayoutCase
{
    const char* name;
    int width, height;
    bool browser, wavelens;
    int top, keys;
    Rect browserBounds, wavelensBounds; // empty: hidden
};
} // namespace

TEST_P (MainComponentFixture, LaysOutTheBandsAndScreensForEachSizeAndMode)
{
    // Worked by hand: t = round(H * 37/912), k = round(H * 192/912), b = H - t - k,
    // m = round(b * 5/912), g = round(W / 2) with the Wavelens screen shown.
    const LayoutCase cases[] = {
        {"start size, split", 672, 503, true, true, 20, 106, {2, 22, 334, 373}, {336, 20, 336, 377}},
        {"large, split", 1344, 897, true, true, 36, 189, {4, 40, 668, 664}, {672, 36, 672, 672}},
        {"large, browser alone", 1344, 897, true, false, 36, 189, {4, 40, 1336, 664}, {}},
        {"large, Wavelens alone", 1344, 897, false, true, 36, 189, {}, {672, 36, 672, 672}},
        {"small, browser alone", 1008, 673, true, false, 27, 142, {3, 30, 1002, 498}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both screens are turned on before either is hidden, since the view carries its state
        // from case to case and refuses to hide the last shown screen. Going straight from browser
        // alone to Wavelens alone, the request to hide the browser would be refused and both would
        // end up shown.
        main.updateScreenLayout (SonivoMainComponent::browserBit, true);
        main.updateScreenLayout (SonivoMainComponent::wavelensBit, true);
        main.updateScreenLayout (SonivoMainComponent::browserBit, c.browser);
        main.updateScreenLayout (SonivoMainComponent::wavelensBit, c.wavelens);
        main.setSize (c.width, c.height);

        EXPECT_EQ (main.topBar->getBounds (), Rect (0, 0, c.width, c.top));
        EXPECT_EQ (main.keyAssignmentArea->getBounds (),
                   Rect (0, c.height - c.keys, c.width, c.keys));
        EXPECT_EQ (main.browserScreen->isVisible (), c.browser);
        EXPECT_EQ (main.wavelensScreen->isVisible (), c.wavelens);
        if (c.browser)
        {
            EXPECT_EQ (main.browserScreen->getBounds (), c.browserBounds);
        }
        if (c.wavelens)
        {
            EXPECT_EQ (main.wavelensScreen->getBounds (), c.wavelensBounds);
        }
        // The parameter has to follow updateScreenLayout too, not just drive it: it is true
        // exactly when the browser is shown without the Wavelens screen.
        EXPECT_EQ (browserOnly (), c.browser && !c.wavelens);
        EXPECT_TRUE (main.doubleSizeScreenMode.value.get ());
    }
}

TEST_P (MainComponentFixture, StartsAt672By503WithBothScreensAndItsViewParametersRegistered)
{
    EXPECT_EQ (main.getBounds (), Rect (0, 0, 672, 503));
    EXPECT_TRUE (main.screenFlags[0]);
    EXPECT_TRUE (main.screenFlags[1]);
    EXPECT_EQ (services->findInEngine ("BrowserOnlyMode"), main.browserOnlyMode.def);
    EXPECT_EQ (services->findInEngine ("DoubleSizeScreenMode"), main.doubleSizeScreenMode.def);
    // Not part of the instance's saved state.
    EXPECT_TRUE (main.browserOnlyMode.def->isTransient ());
    EXPECT_TRUE (main.doubleSizeScreenMode.def->isTransient ());
}

TEST (MainComponentOverTheRealEngine, TheEnginesOwnPathsAreStillFoundAfterTheViewParametersJoin)
{
    mainViewTest::RealEngineServices services;
    SonivoMainComponent main (services.get ());
    // An assertion rather than an expectation: unless the view's own parameter has joined the
    // engine's tree, the lookups below would prove nothing about the two living together.
    ASSERT_EQ (services.findInEngine ("BrowserOnlyMode"), main.browserOnlyMode.def);
    for (auto* path : {"master.gainDb", "master.triggerPlayMode", "editLoopIndex", "triggerSwitch",
                       "loop0.trigger", "loop71.muted", "editLoop.fileName"})
        EXPECT_NE (services.findInEngine (path), nullptr) << path;
}

TEST_P (MainComponentFixture, HidingTheLastShownScreenIsRefused)
{
    main.updateScreenLayout (SonivoMainComponent::wavelensBit, false); // browser alone
    const auto before = main.screenFlags;
    main.updateScreenLayout (SonivoMainComponent::browserBit, false);
    EXPECT_EQ (main.screenFlags, before);
    EXPECT_TRUE (main.browserScreen->isVisible ());
    EXPECT_TRUE (browserOnly ());

    // The Wavelens screen has to come back first, otherwise hiding the browser would be refused as
    // above.
    main.updateScreenLayout (SonivoMainComponent::wavelensBit, true);
    main.updateScreenLayout (SonivoMainComponent::browserBit, false); // Wavelens alone
    main.updateScreenLayout (SonivoMainComponent::wavelensBit, false);
    // With Wavelens alone, flag 0 is set and flag 1 is clear, so index 0 stands for the Wavelens
    // screen and index 1 for the browser.
    EXPECT_TRUE (main.screenFlags[0]);
    EXPECT_FALSE (main.screenFlags[1]);
    EXPECT_TRUE (main.wavelensScreen->isVisible ());
}

TEST_P (MainComponentFixture, BrowserOnlyModeHidesAndShowsTheWavelensScreenAndIsTurnedBackWhenItIsAlone)
{
    main.setSize (1344, 897);
    setBrowserOnly (true);
    EXPECT_FALSE (main.wavelensScreen->isVisible ());
    EXPECT_TRUE (main.browserScreen->isVisible ());
    // Alone, the browser spans the width less a margin on both sides: 1344 - 2 × 4 = 1336.
    EXPECT_EQ (main.browserScreen->getBounds (), Rect (4, 40, 1336, 664));

    setBrowserOnly (false);
    EXPECT_TRUE (main.wavelensScreen->isVisible ());
    EXPECT_TRUE (main.browserScreen->isVisible ());

    main.updateScreenLayout (SonivoMainComponent::browserBit, false); // Wavelens alone
    // Here the request would hide the only shown screen. The view keeps the Wavelens screen and
    // sets the parameter back to false, so parameter and screens agree again.
    setBrowserOnly (true);
    EXPECT_TRUE (main.wavelensScreen->isVisible ());
    EXPECT_FALSE (main.browserScreen->isVisible ());
    EXPECT_FALSE (browserOnly ());
}

TEST_P (MainComponentFixture, PreferredViewZeroAsksForTheBrowserAlone)
{
    // The common settings start with 1, so this is a change made while the view exists and tests
    // its listener, not its constructor.
    services->setInt ("preferredView", 0);
    // The wait ends early once the screen is hidden. Running out of time is not reported here; the
    // expectations below fail instead.
    sonivo::test::pumpMessagesUntil ([&] { return !main.wavelensScreen->isVisible (); }, 2000);
    EXPECT_TRUE (browserOnly ());
    EXPECT_FALSE (main.wavelensScreen->isVisible ());
}

TEST_P (MainComponentFixture, OverlayAreasFollowThePlacementFlags)
{
    main.setSize (1344, 897);
    struct Case
    {
        int placement;
        // These are insets from the view's edges, not bounds. At 1344 × 897, {36, 672, 189, 0}
        // leaves x = 672, y = 36, width 1344 - 672 = 672 and height 897 - 36 - 189 = 672. The
        // browser side starts at 40, the top bar's 36 plus the margin of 4, and the key-area bands
        // at 897 - 189 = 708.
        juce::BorderSize<int> expected; // top, left, bottom, right
    };
    const Case cases[] = {
        {36, {0, 0, 0, 0}},
        {10, {36, 672, 189, 0}}, // the Wavelens screen only
        {2, {36, 672, 0, 0}},    // the Wavelens side with the key-area band below it
        {1, {40, 0, 0, 672}},    // the browser side: browser screen and the band below it
        {16, {708, 0, 0, 0}},    // the key-area bands only
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.placement);
        EXPECT_EQ (main.getOverlayArea (c.placement), c.expected);
    }
}

TEST_P (MainComponentFixture, ASecondOverlayReplacesTheFirstAndDimmingFollowsTheFlag)
{
    main.setSize (1344, 897);
    auto* firstBox = new juce::Component ();
    // A SafePointer turns null when its component is deleted, which is how the test sees that the
    // first overlay's box went away with its section.
    juce::Component::SafePointer<juce::Component> first (firstBox);
    auto* firstSection = new tarvon::Layout::Section ("first", nullptr);
    firstSection->attachComponent (firstBox, true);
    EXPECT_EQ (main.showOverlay (firstSection, 10, false), firstSection);
    EXPECT_EQ (main.overlayRoot.layoutComponent.getParentComponent (), &main);
    EXPECT_EQ (main.overlayRoot.getContentRoot ()->padding, (juce::BorderSize<int> (36, 672, 189, 0)));

    auto* secondSection = new tarvon::Layout::Section ("second", nullptr);
    main.showOverlay (secondSection, 2, true);
    EXPECT_EQ (first.getComponent (), nullptr);
    // One child, and the second section itself: overlays replace each other and do not stack.
    EXPECT_EQ (main.overlayRoot.getContent ()->children.size (), 1);
    EXPECT_EQ (main.overlayRoot.getContent ()->children[0], secondSection);

    // Dimming the whole view: the background box covers everything, the content keeps to
    // the Wavelens side.
    auto* background = main.overlayRoot.getContentRoot ()->getComponent ();
    ASSERT_NE (background, nullptr);
    EXPECT_EQ (background->getBounds (), Rect (0, 0, 1344, 897));
    // Placement 2 has no bottom inset, so the content reaches the lower edge: 897 - 36 = 861 high.
    EXPECT_EQ (main.overlayRoot.getContent ()->bounds, Rect (672, 36, 672, 861));
}

namespace
{
/** The background box of the temporary dialog layer, read while the dialog runs. */
juce::Component* dialogLayerBackground (juce::Component& dialog)
{
    auto* layer = dialog.getParentComponent ();
    if (layer == nullptr)
        return nullptr;
    // Only the layer's direct children are searched. A null result means that the dialog has no
    // parent or that its layer has no background box, which the callers read as not dimmed.
    for (auto* child : layer->getChildren ())
        if (dynamic_cast<tarvon::ColoredBox*> (child) != nullptr)
            return child;
    return nullptr;
}
} // namespace

TEST_P (MainComponentFixture, AModalDialogReturnsItsCodeAndAnOwnedDialogIsGoneBeforeTheCallReturns)
{
    windowTest::Window window ({20, 20, 1344, 897});
    window.addAndMakeVisible (main);
    main.setBounds (0, 0, 1344, 897);

    auto* dialog = new juce::Component ();
    juce::Component::SafePointer<juce::Component> watch (dialog);
    bool dimmed = false;
    juce::Rectangle<int> dialogBounds;
    // Has to be scheduled before showModalDialog, which does not return until the dialog ends; the
    // timer fires from the message loop running inside that call. Bounds and dimming are read
    // before exitModalState, while the dialog is still in its layer.
    juce::Timer::callAfterDelay (50, [&] {
        if (watch != nullptr)
        {
            dimmed = dialogLayerBackground (*watch) != nullptr;
            dialogBounds = watch->getBounds ();
            watch->exitModalState (7);
        }
    });
    // Ends the dialog if the first timer did not, so that a failure cannot block the whole run.
    juce::Timer::callAfterDelay (5000, [watch] {
        if (watch != nullptr)
            watch->exitModalState (windowTest::timedOutResult);
    });
    // The code given to exitModalState comes back as the return value.
    EXPECT_EQ (main.showModalDialog (dialog, true, true, 10), 7);
    EXPECT_EQ (watch.getComponent (), nullptr);
    EXPECT_TRUE (dimmed);
    // Same area as overlay placement 10: insets of 36, 672 and 189 leave a 672 × 672 square.
    EXPECT_EQ (dialogBounds, Rect (672, 36, 672, 672));

    // Lives on the stack, so it is passed as not owned: the call must take it out of its layer but
    // leave it alive.
    juce::Component local;
    // The time-out outlives the test when the answer came: it must not reach a gone dialog.
    juce::Component::SafePointer<juce::Component> safeLocal (&local);
    juce::Timer::callAfterDelay (50, [safeLocal] {
        if (safeLocal != nullptr)
            safeLocal->exitModalState (2);
    });
    juce::Timer::callAfterDelay (5000, [safeLocal] {
        if (safeLocal != nullptr)
            safeLocal->exitModalState (windowTest::timedOutResult);
    });
    EXPECT_EQ (main.showModalDialog (&local, false, false, 36), 2);
    EXPECT_EQ (local.getParentComponent (), nullptr);
    // The view is a fixture member and outlives this local window, so it is taken out before the
    // window is destroyed.
    window.removeChildComponent (&main);
}

TEST_P (MainComponentFixture, ADialogAfterAClosedOverlayIsDimmedAgain)
{
    windowTest::Window window ({20, 20, 1344, 897});
    window.addAndMakeVisible (main);
    main.setBounds (0, 0, 1344, 897);

    // Runs one modal dialog over the whole view and tells whether its layer had a background box.
    // The first timer may hold references to the locals because it fires while showModalDialog is
    // still blocking; the time-out can fire after the lambda has returned, so it holds a
    // SafePointer by value.
    const auto runDialog = [&] {
        juce::Component dialog;
        bool dimmed = false;
        juce::Timer::callAfterDelay (50, [&] {
            dimmed = dialogLayerBackground (dialog) != nullptr;
            dialog.exitModalState (1);
        });
        juce::Component::SafePointer<juce::Component> safeDialog (&dialog);
        juce::Timer::callAfterDelay (5000, [safeDialog] {
            if (safeDialog != nullptr)
                safeDialog->exitModalState (windowTest::timedOutResult);
        });
        EXPECT_EQ (main.showModalDialog (&dialog, false, false, 36), 1);
        return dimmed;
    };

    EXPECT_TRUE (runDialog ());
    main.showOverlay (new tarvon::Layout::Section ("overlay", nullptr), 36, false);
    EXPECT_FALSE (runDialog ()); // the overlay already dims the view
    main.overlayRoot.setHostComponent (nullptr); // what the overlay's hide button does
    // An overlay that has been closed must no longer count as dimming the view, or later dialogs
    // would appear without a background.
    EXPECT_TRUE (runDialog ());
    window.removeChildComponent (&main);
}

namespace
{
// Holds the services but no view, as the test creates and destroys its two views itself and checks
// what remains after each.
struct MainComponentTooltips : public ::testing::TestWithParam<Engine>
{
    std::unique_ptr<mainViewTest::ServicesUnderTest> services{mainViewTest::makeServices (GetParam ())};
};
} // namespace

TEST_P (MainComponentTooltips, TwoMainComponentsShareOneTooltipWindowThatTheSettingRemovesForBoth)
{
    auto& s = *services;
    auto first = std::make_unique<SonivoMainComponent> (s.get ());
    auto second = std::make_unique<SonivoMainComponent> (s.get ());
    if (GetParam () == Engine::standIn)
    {
        // Shows that the views did register here, so that finding no listeners at the end means
        // they were removed rather than never added.
        EXPECT_TRUE (s.setting ("enableMasterRealtimeStretching").hasListeners ()); // the areas
    }
    ASSERT_NE (first->getTooltipWindow (), nullptr);
    EXPECT_EQ (first->getTooltipWindow (), second->getTooltipWindow ());
    EXPECT_EQ (first->tooltipHolder->delayMs, 700);

    s.setInt ("tooltipDelayMs", 250);
    sonivo::test::pumpMessagesFor (50);
    // Read through the second view although both share the holder; 700 came from the common
    // settings.
    EXPECT_EQ (second->tooltipHolder->delayMs, 250);

    s.setBool ("m_bEnableTooltips", false);
    sonivo::test::pumpMessagesFor (50);
    EXPECT_EQ (first->getTooltipWindow (), nullptr);
    EXPECT_EQ (second->getTooltipWindow (), nullptr);

    s.setBool ("m_bEnableTooltips", true);
    sonivo::test::pumpMessagesFor (50);
    ASSERT_NE (second->getTooltipWindow (), nullptr);
    // The changed delay survives the window being removed and created again, instead of falling
    // back to 700.
    EXPECT_EQ (second->tooltipHolder->delayMs, 250);

    first.reset (); // closing one instance keeps the other's tooltips
    ASSERT_NE (second->getTooltipWindow (), nullptr);

    // The counted reference keeps the parameter alive after its view is gone, so its listeners can
    // still be asked for.
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> browserOnly (second->browserOnlyMode.def);
    second.reset ();
    EXPECT_FALSE (browserOnly->hasListeners ());
    // The real settings object listens to its own parameters (it stores every change), so
    // only the stand-in's can show that no view is left among their listeners.
    if (GetParam () == Engine::standIn)
    {
        for (auto* name : {"guiWidthOnStartup", "tooltipDelayMs", "m_bEnableTooltips", "preferredView",
                           "enableMasterRealtimeStretching"})
            EXPECT_FALSE (s.setting (name).hasListeners ()) << name;
    }
}

namespace
{
/** Sets or clears the OpenGL switch for one scope. */
struct ScopedOpenGLSwitch
{
    // Null removes the variable; other values replace whatever was set. The test below uses "0" to
    // leave OpenGL on and "1" to switch it off.
    explicit ScopedOpenGLSwitch (const char* value)
    {
        if (value == nullptr)
            unsetenv ("SONIVO_DISABLE_OPENGL");
        else
            setenv ("SONIVO_DISABLE_OPENGL", value, 1);
    }
    // Unsets the variable rather than restoring an earlier value, so these scopes are not meant to
    // be nested.
    ~ScopedOpenGLSwitch () { unsetenv ("SONIVO_DISABLE_OPENGL"); }
};
} // namespace

TEST_P (MainComponentFixture, TheOpenGLContextFollowsTheWindowShowingTheViewUnlessSwitchedOff)
{
    windowTest::Window first ({20, 20, 672, 503});
    windowTest::Window second ({60, 60, 672, 503});
    {
        // Set before the view joins a window, since that is when the context is attached.
        ScopedOpenGLSwitch on ("0");
        first.addAndMakeVisible (main);
        // The context is attached to the window, not to the view itself.
        EXPECT_EQ (main.openGLContext.getTargetComponent (), &first);
        // A component has one parent at a time, so adding the view here also takes it out of the
        // first window, and the context has to move along.
        second.addAndMakeVisible (main); // a second editor for the same instance
        EXPECT_EQ (main.openGLContext.getTargetComponent (), &second);
        sonivo::test::pumpMessagesFor (100);
        second.removeChildComponent (&main);
        EXPECT_EQ (main.openGLContext.getTargetComponent (), nullptr);
    }
    {
        ScopedOpenGLSwitch off ("1");
        first.addAndMakeVisible (main);
        EXPECT_EQ (main.openGLContext.getTargetComponent (), nullptr);
        first.removeChildComponent (&main);
    }
}

TEST_P (MainComponentFixture, TheProductMarkSitsBelowTheRightEndOfTheTopBar)
{
    // 1344 × 897: top bar (0, 0, 1344, 36); s = min(1344, 5 × 36) = 180; the mark is fitted
    // into x = 1344 - 180 - trunc(14.4) = 1150, y = trunc(41.4) = 41, 180 × 36, centred.
    main.setSize (1344, 897);
    const juce::Rectangle<float> area (1150.0f, 41.0f, 180.0f, 36.0f);
    // The drawable's own bounds do not include its placement, so the transform is applied to get
    // the area covered in the view.
    const auto drawn = main.logo.getDrawableBounds ().transformedBy (main.logo.getTransform ());
    // The small expansion allows for float rounding in the transform.
    EXPECT_TRUE (area.expanded (0.01f).contains (drawn)) << drawn.toString ();
    EXPECT_NEAR (drawn.getCentreX (), area.getCentreX (), 0.5f);
    EXPECT_NEAR (drawn.getCentreY (), area.getCentreY (), 0.5f);
    // A fit that keeps proportions fills the area in at least one direction; which one depends on
    // the drawing's shape.
    EXPECT_TRUE (juce::approximatelyEqual (drawn.getWidth (), 180.0f)
                 || juce::approximatelyEqual (drawn.getHeight (), 36.0f));
    // The last child is drawn in front. The mark starts at y = 41, inside the screens' area that
    // begins at 36, so it would be covered if it were further back.
    EXPECT_EQ (main.getChildren ().getLast (), &main.logo);
}

// Runs each test of the fixture once per engine kind, with engineName giving the suffix, as in
// HidingTheLastShownScreenIsRefused/RealEngine.
INSTANTIATE_TEST_SUITE_P (Engines, MainComponentFixture,
                          ::testing::Values (Engine::standIn, Engine::real), mainViewTest::engineName);
INSTANTIATE_TEST_SUITE_P (Engines, MainComponentTooltips,
                          ::testing::Values (Engine::standIn, Engine::real), mainViewTest::engineName);
