/*
 * Tests the downloader's main window: where it opens, how it lays out its parts, how it scales
 * after a resize, and how overlays and popups open and close in it. Placement functions are
 * checked with tables of numbers, the rest on a real window. Clicks go through the window's peer,
 * with centreIn () giving the point. What the code posts takes effect only once messages are
 * pumped, so a check before a pump and one after it test different things.
 */
#include "downloader/views/MainWindow.h"
#include "downloader/views/ConfirmOverlay.h"
#include "downloader/views/KestrovaDownloaderLookAndFeel.h"
#include "downloader/views/PopupWindow.h"
#include "tests/downloader/views/ViewsFixture.h"
#include "tests/support/MessagePump.h"

namespace kestrova::test
{
namespace
{
// Puts the desktop's global scale back at the end of a test. The scale belongs to the whole
// process, so a test that ends a resize would otherwise pass its factor on. Declare it before the
// window, which is then destroyed first.
struct WindowScaleGuard
{
    ~WindowScaleGuard () { juce::Desktop::getInstance ().setGlobalScaleFactor (saved); }
    float saved = juce::Desktop::getInstance ().getGlobalScaleFactor ();
};

/** A left click at a point of the window, through the window's peer as the system sends it. */
void click (MainWindow& window, juce::Point<int> position)
{
    auto* peer = window.getPeer ();
    ASSERT_NE (peer, nullptr);
    const auto at = position.toFloat ();
    const auto time = juce::Time::currentTimeMillis ();
    using Source = juce::MouseInputSource;
    // Press and release come at one point, 10 ms apart. Both are handled before click () returns,
    // so a button's onClick has run by then, while anything it posted has not.
    peer->handleMouseEvent (Source::InputSourceType::mouse, at,
                            juce::ModifierKeys::leftButtonModifier, Source::defaultPressure,
                            Source::defaultOrientation, time);
    peer->handleMouseEvent (Source::InputSourceType::mouse, at, juce::ModifierKeys (),
                            Source::defaultPressure, Source::defaultOrientation, time + 10);
}

juce::Point<int> centreIn (MainWindow& window, juce::Component& component)
{
    return window.getLocalPoint (&component, component.getLocalBounds ().getCentre ());
}
} // namespace

TEST (DownloaderMainWindow, StartsCentredOnTheUserAreaOrFillsASmallerOne)
{
    struct Case
    {
        juce::Rectangle<int> area, bounds;
    };
    // Each axis is fitted by itself: in 1000 × 900 at (20, 30) the width falls to 1000 at x 20,
    // while y is centred at 30 + 450 − 300 = 180. Halves are rounded down before they are
    // subtracted, so 640 − 533 gives 107 in the first case and 50 + 504 − 300 gives 254 in the
    // second.
    const Case cases[] = {
        {{0, 0, 1280, 1024}, {107, 212, 1067, 600}},
        {{100, 50, 1512, 1009}, {323, 254, 1067, 600}},
        {{0, 0, 800, 500}, {0, 0, 800, 500}},
        {{20, 30, 1000, 900}, {20, 180, 1000, 600}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString ().toStdString ());
        EXPECT_EQ (MainWindow::initialBounds (c.area), c.bounds);
    }
}

using DownloaderWindow = WithApp;

TEST_F (DownloaderWindow, InitialiseOpensTheWindowAndShutdownClosesIt)
{
    app->initialise ({});
    ASSERT_NE (app->mainWindow, nullptr);
    auto& window = *app->mainWindow;
    EXPECT_EQ (window.getName (), "Kestrova Downloader");
    EXPECT_EQ (window.getBackgroundColour (), juce::Colour (0xff555555));
    EXPECT_TRUE (window.isVisible ());
    EXPECT_TRUE (window.isUsingNativeTitleBar ());
    const auto area = juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay ()->userArea;
    EXPECT_EQ (window.getBounds (), MainWindow::initialBounds (area));
    // JUCE falls back to a look-and-feel of its own when none is set, so the type is what tells
    // whether the app's is installed.
    EXPECT_NE (
        dynamic_cast<KestrovaDownloaderLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel ()),
        nullptr);

    // The window paints the ground; the main component paints nothing itself.
    window.setSize (MainWindow::logicalWidth, MainWindow::logicalHeight);
    window.getMainComponent ().setContent (std::make_unique<juce::Component> ());
    const auto image = window.createComponentSnapshot (window.getLocalBounds ());
    EXPECT_EQ (image.getPixelAt (500, 300), juce::Colour (0xff191919));

    auto& main = window.getMainComponent ();
    EXPECT_EQ (main.getBounds (), window.getLocalBounds ());
    EXPECT_EQ (main.header.getBounds (), juce::Rectangle<int> (0, 0, 1067, 35));
    EXPECT_EQ (main.footer.getBounds (), juce::Rectangle<int> (0, 585, 1067, 15));
    main.setContent (std::make_unique<juce::Component> ());
    EXPECT_EQ (main.getContent ()->getBounds (), juce::Rectangle<int> (0, 35, 1067, 550));

    app->shutdown ();
    EXPECT_EQ (app->mainWindow, nullptr);
    EXPECT_EQ (
        dynamic_cast<KestrovaDownloaderLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel ()),
        nullptr);
}

TEST_F (DownloaderWindow, KeepsItsRatioAndMinimumWidthAndScalesTheInterfaceWhenAResizeEnds)
{
    WindowScaleGuard restore;
    MainWindow window (*app);
    auto* constrainer = dynamic_cast<MainWindow::Constrainer*> (window.getConstrainer ());
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth (), 533);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio (), 1067.0 / 600.0);

    juce::Rectangle<int> bounds (0, 0, 300, 169);
    const juce::Rectangle<int> old (0, 0, 1067, 600);
    // The flags say that the bottom and right edges are dragged. The width of 300 is raised to the
    // minimum, 533, and the height follows the ratio: 533 × 600 / 1067 ≈ 299.7, hence the
    // tolerance of 1.
    constrainer->checkBounds (bounds, old, {0, 0, 4000, 4000}, false, false, true, true);
    EXPECT_EQ (bounds.getWidth (), 533);
    EXPECT_NEAR (bounds.getHeight (), 533 * 600.0 / 1067.0, 1.0);

    // resizeStart () sets the scale to 1 and puts on the window a filter that holds a snapshot as
    // wide as the window. resizeEnd () takes the filter off and derives the new scale from the
    // width reached: 1600 / 1067 ≈ 1.5.
    constrainer->resizeStart ();
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance ().getGlobalScaleFactor (), 1.0f);
    EXPECT_EQ (window.getComponentEffect (), &constrainer->filter);
    EXPECT_EQ (constrainer->filter.snapshot.getWidth (), window.getWidth ());
    window.setSize (1600, 900);
    constrainer->resizeEnd ();
    EXPECT_EQ (window.getComponentEffect (), nullptr);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance ().getGlobalScaleFactor (), 1600.0f / 1067.0f);
}

TEST_F (DownloaderWindow, ContentChangesKeepAnOpenOverlayInFront)
{
    MainWindow window (*app);
    auto& main = window.getMainComponent ();
    main.setOverlay (nullptr); // nothing to close
    EXPECT_EQ (main.getOverlay (), nullptr);

    main.showErrorMessage ("Error", "Something failed");
    auto* overlay = main.getOverlay ();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds (), main.getLocalBounds ());
    // JUCE draws later children over earlier ones, so the overlay must still be the last child
    // once the new content is in.
    main.setContent (std::make_unique<juce::Component> ());
    EXPECT_EQ (main.getChildComponent (main.getNumChildComponents () - 1), overlay);

    main.showPleaseWait ("Please wait", "Working", false, "");
    auto& wait = dynamic_cast<MessageOverlay&> (main.getOverlay ()->getContent ());
    EXPECT_EQ (wait.okButton.getParentComponent (), nullptr);
    EXPECT_EQ (wait.closeButton.getParentComponent (), nullptr);
}

TEST_F (DownloaderWindow, AConfirmationAnswersAfterItClosedSoItsCallbackCanOpenTheNextOverlay)
{
    MainWindow window (*app);
    auto& main = window.getMainComponent ();
    std::vector<bool> answers;
    bool closedWhenAnswered = false;
    showConfirmOverlay (window, "Move soundbanks", "Move them?",
                        [&] (bool answer)
                        {
                            answers.push_back (answer);
                            closedWhenAnswered =
                                main.getOverlay ()->getParentComponent () == nullptr;
                            main.showSuccessMessage ("Moved", "Done", "");
                        });
    auto& confirm = dynamic_cast<ConfirmOverlay&> (main.getOverlay ()->getContent ());
    click (window, centreIn (window, confirm.okButton));
    EXPECT_TRUE (answers.empty ()); // not yet: posted
    // getOverlay () still returns an overlay that has closed; the missing parent is what shows it.
    // Ask for the parent, not for null, to learn whether one is in front.
    EXPECT_EQ (main.getOverlay ()->getParentComponent (), nullptr);
    sonivo::test::pumpMessagesUntil ([&] { return !answers.empty (); });
    EXPECT_EQ (answers, std::vector<bool>{true});
    EXPECT_TRUE (closedWhenAnswered);
    ASSERT_NE (main.getOverlay (), nullptr);
    EXPECT_EQ (main.getOverlay ()->getParentComponent (), &main);
    EXPECT_NE (dynamic_cast<MessageOverlay*> (&main.getOverlay ()->getContent ()), nullptr);
}

TEST (DownloaderPopup, OpensUpwardsAtTheBottomElseLeftwardsAtTheRightNeverBoth)
{
    struct Case
    {
        juce::Rectangle<int> anchor;
        juce::Point<int> corner;
    };
    // 150 × 75 popups in a 1067 × 600 area; the anchor's centre is the corner's reference.
    const Case cases[] = {
        {{100, 10, 40, 20}, {120, 20}},
        {{100, 560, 40, 20}, {120, 570 - 75}},
        {{1000, 10, 40, 20}, {1020 - 150, 20}},
        {{1000, 560, 40, 20}, {1020, 570 - 75}},
    };
    // Right of and below the anchor's centre comes first. From (120, 570) the popup would end at y
    // 645, past 600, so it opens upwards at 495. From (1020, 20) it would end at x 1170, past
    // 1067, so it opens leftwards at 870. From (1020, 570) both are too far, and only y changes.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.anchor.toString ().toStdString ());
        EXPECT_EQ (MainWindow::MainComponent::popupPosition (c.anchor, 150, 75, 1067, 600),
                   c.corner);
    }
}

TEST_F (DownloaderWindow, APopupOutlivesItsOpeningClickAndClosesAtTheNextAfterTheItemsAction)
{
    MainWindow window (*app);
    window.setSize (MainWindow::logicalWidth, MainWindow::logicalHeight);
    auto& main = window.getMainComponent ();
    int actions = 0;
    juce::TextButton options ("Options");
    main.header.addAndMakeVisible (options);
    options.setBounds (900, 0, 100, 35);
    juce::TextButton* item = nullptr;
    options.onClick = [&]
    {
        auto popup = std::make_unique<PopupWindow> ();
        auto entry = std::make_unique<juce::TextButton> ("About");
        item = entry.get ();
        entry->onClick = [&] { ++actions; };
        popup->addItem (std::move (entry));
        popup->addItem (std::make_unique<juce::TextButton> ("Logout"));
        main.showPopup (std::move (popup), 210, PopupWindow::heightForEntries (2), options);
    };

    click (window, centreIn (window, options));
    ASSERT_NE (main.getPopup (), nullptr);
    // The button's centre is (950, 17), and 950 + 210 = 1160 is past 1067, so the popup opens
    // leftwards, from x 740.
    EXPECT_EQ (main.getPopup ()->getBounds (), juce::Rectangle<int> (950 - 210, 17, 210, 75));
    // Lets messages posted by the opening click arrive, so that a popup closed by its own opening
    // click would be noticed.
    sonivo::test::pumpMessagesFor (50);
    ASSERT_NE (main.getPopup (), nullptr);

    click (window, centreIn (window, *item));
    EXPECT_EQ (actions, 1);
    EXPECT_EQ (main.getPopup (), nullptr);

    click (window, centreIn (window, options));
    ASSERT_NE (main.getPopup (), nullptr);
    sonivo::test::pumpMessagesFor (50);
    click (window, {300, 300});
    EXPECT_EQ (main.getPopup (), nullptr);
    EXPECT_EQ (actions, 1);
    main.header.removeChildComponent (&options);
}
} // namespace kestrova::test

namespace kestrova::test
{
TEST_F (DownloaderWindow, TheCloseButtonQuitsTheApplication)
{
    // Quitting ends this process's message loop for good: the check runs in a child process.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for the child, which runs this test up to
    // here with its own fixture. Its exit code tells the outcome: 0 when the loop ended and the
    // window is gone, 2 when the window is still there, 1 when the loop has not ended after 5
    // seconds.
    EXPECT_EXIT (
        {
            app->initialise ({});
            app->mainWindow->closeButtonPressed();
            juce::Timer::callAfterDelay (5000, [] { std::_Exit (1); });
            juce::MessageManager::getInstance()->runDispatchLoop();
            app->shutdown();
            std::_Exit (app->mainWindow == nullptr ? 0 : 2);
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace kestrova::test
