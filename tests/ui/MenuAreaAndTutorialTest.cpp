/*
 * Checks the logo menu area and the tutorial overlay by painting them to images and sending them
 * mouse events. The overlay tests run on a real main view that owns the overlay, which makes
 * resizing, replacing and closing testable together. Closing is the delicate path: the click only
 * posts the deletion, so the object outlives its own handler and goes once messages are pumped.
 * Painted pixels are compared with exact colours, and each tutorial page has its own.
 */
#include "tests/ui/LoopsViewTestSupport.h"
#include "tests/ui/PlayerControlsTestSupport.h"
#include "ui/player/MenuAreaComponent.h"
#include "ui/player/TutorialOverlay.h"

#include <gtest/gtest.h>

namespace
{
using sonivo::test::argbAt;
using sonivo::test::mouseEventAt;

/** Page i is a 40 × 30 picture filled with a colour of its own. */
juce::Array<juce::Image> makePages (int count)
{
    juce::Array<juce::Image> pages;
    for (int i = 0; i < count; ++i)
    {
        juce::Image page (juce::Image::ARGB, 40, 30, true);
        // The step raises the red byte: page 0 is 0xff102030, page 1 0xff402030, page 2
        // 0xff702030. Up to five pages work; at index 5 the red byte would overflow into alpha.
        juce::Graphics (page).fillAll (juce::Colour (0xff102030u + 0x00300000u * (juce::uint32)i));
        pages.add (page);
    }
    return pages;
}

// Repeats the formula of makePages, so the two must change together.
juce::uint32 pageColour (int i)
{
    return 0xff102030u + 0x00300000u * (juce::uint32)i;
}

// Calls the handler directly with a press at the square's centre; the overlay acts on the press
// and needs no release.
void clickAt (TutorialOverlay& overlay, juce::Rectangle<int> square)
{
    overlay.mouseDown (mouseEventAt (overlay, square.getCentre ().toFloat ()));
}

/** The main view of a connected instance with a three-page overlay over it. */
class TutorialOnMainView : public sonivo::test::LoopsViewFixture
{
protected:
    TutorialOnMainView ()
    {
        // The view is sized first, and the overlay is then handed over to it. Later tests rely on
        // the 1000 × 600 size for their pixel positions.
        main->setSize (1000, 600);
        main->setTutorialOverlay (std::make_unique<TutorialOverlay> (makePages (3)));
        overlay = main->tutorialOverlay.get ();
    }
    // Not owning: the main view holds the overlay, so this pointer dangles as soon as the overlay
    // is closed or replaced.
    TutorialOverlay* overlay = nullptr;
};
} // namespace

TEST (MenuArea, PaintsBlackAndGivesTheLogoButtonTheWholeArea)
{
    // The menu source writes into this array, so it is declared before the area and outlives it.
    juce::StringArray asked;
    MenuAreaComponent area (std::make_unique<sonivo::test::RecordingMenuSource> (asked));
    area.setSize (33, 30);
    const auto image = sonivo::test::paintAlone (area);
    // The button covers the whole area, yet black is expected at the centre too, because this
    // picture holds the area's own painting without its children. The snapshot further down
    // includes them.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{16, 15}, std::pair{32, 29}})
        EXPECT_EQ (argbAt (image, x, y), 0xff000000u);
    EXPECT_EQ (area.logoButton->getBounds (), juce::Rectangle<int> (0, 0, 33, 30));
    EXPECT_EQ (area.logoButton->getName (), "logo");
    EXPECT_TRUE (area.logoButton->isVisible ());
    // The logo: the signal mark in white on the bar's grey.
    const auto logo = area.createComponentSnapshot (area.getLocalBounds ());
    // One pixel of each exact colour is enough; the blended pixels along the mark's edges match
    // neither.
    bool white = false, grey = false;
    for (int y = 0; y < logo.getHeight (); ++y)
        for (int x = 0; x < logo.getWidth (); ++x)
        {
            white = white || logo.getPixelAt (x, y).getARGB () == 0xffffffffu;
            grey = grey ||
                   logo.getPixelAt (x, y).getARGB () == MenuAreaComponent::logoBackgroundColour;
        }
    EXPECT_TRUE (white);
    EXPECT_TRUE (grey);
}

TEST (MenuArea, AReleaseOnTheLogoRunsTheSonivoMenuAtTheArea)
{
    juce::StringArray asked;
    MenuAreaComponent area (std::make_unique<sonivo::test::RecordingMenuSource> (asked));
    juce::Rectangle<int> shownAt;
    int runs = 0;
    // Takes the place of running the popup menu, so no menu window opens and the arguments can be
    // checked.
    area.runMenu = [&] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
    {
        ++runs;
        shownAt = options.getTargetScreenArea ();
        EXPECT_EQ (menu.getNumItems (), 1);
        return 1;
    };
    // A position away from the origin makes screen and local coordinates differ, so a target given
    // in local coordinates would be noticed.
    area.setBounds (100, 50, 33, 30);
    area.addToDesktop (0);
    area.setVisible (true);
    sonivo::test::pumpMessagesFor (30);
    // Through the window as a real click: the press and release land on the logo button.
    sonivo::test::clickThroughPeer (area, {16.0f, 15.0f});
    EXPECT_EQ (runs, 1);
    EXPECT_EQ (asked, juce::StringArray ("0:Sonivo"));
    EXPECT_EQ (shownAt, area.getScreenBounds ());
    area.removeFromDesktop ();
}

TEST_F (TutorialOnMainView, SquaresSitSideBySideNearTheTopCentreForEveryWidth)
{
    struct Case
    {
        int width, height;
        int previousX, nextX, closeX, y; // round(0.477 W) − 15, round(0.52 W) − 15,
                                         // round(0.5488 W) − 15, round(0.02 H) − 15
    };
    // For 1000 × 600 the closing square is at 549 - 15 = 534, and y is 12 - 15 = -3: the squares
    // may stick out above the top edge by a few pixels.
    const Case cases[] = {{1000, 600, 462, 505, 534, -3},
                          {1176, 880, 546, 597, 630, 3},
                          {672, 503, 306, 334, 354, -5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // Resizing the main view must be enough: the overlay follows it and moves its squares.
        main->setSize (c.width, c.height);
        EXPECT_EQ (overlay->getBounds (), main->getLocalBounds ());
        EXPECT_EQ (overlay->previousArea, juce::Rectangle<int> (c.previousX, c.y, 30, 30));
        EXPECT_EQ (overlay->nextArea, juce::Rectangle<int> (c.nextX, c.y, 30, 30));
        EXPECT_EQ (overlay->closeArea, juce::Rectangle<int> (c.closeX, c.y, 30, 30));
    }
}

TEST_F (TutorialOnMainView, PreviousAndNextWrapAroundThePagesAndThePageIsShown)
{
    struct Case
    {
        int from;
        bool next;
        int to;
    };
    // Three pages make a ring: one back from 0 is 2, and one on from 2 is 0.
    const Case cases[] = {{0, false, 2}, {2, true, 0}, {0, true, 1}, {1, false, 0}, {1, true, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + (c.next ? " next" : " previous"));
        // The page is set directly, so that no case depends on the result of the one before.
        overlay->pageIndex = c.from;
        clickAt (*overlay, c.next ? overlay->nextArea : overlay->previousArea);
        EXPECT_EQ (overlay->pageIndex, c.to);
        const auto image = sonivo::test::paintAlone (*overlay);
        // A 40 × 30 page in 1000 × 600 is scaled by 20 to 800 × 600, centred at x 100.
        EXPECT_EQ (argbAt (image, 500, 300), pageColour (c.to));
        // The smaller of 1000 / 40 = 25 and 600 / 30 = 20 sets the scale. The picture fills
        // columns 100 to 899, so 99 and 900 are the first black columns beside it.
        EXPECT_EQ (argbAt (image, 99, 300), 0xff000000u);
        EXPECT_EQ (argbAt (image, 900, 300), 0xff000000u);
    }
    // Elsewhere a click does nothing.
    overlay->pageIndex = 1;
    overlay->mouseDown (mouseEventAt (*overlay, {500.0f, 300.0f}));
    EXPECT_EQ (overlay->pageIndex, 1);
}

TEST_F (TutorialOnMainView, ThePointerBecomesAPointingHandOverTheSquaresOnly)
{
    struct Case
    {
        const char* name;
        juce::Point<int> at;
        bool hand;
    };
    // Right and bottom edges are exclusive: the closing square starts at x 534 and is 30 wide, so
    // x 564 is already outside.
    const Case cases[] = {
        {"previous", overlay->previousArea.getCentre (), true},
        {"next", overlay->nextArea.getCentre (), true},
        {"close", overlay->closeArea.getCentre (), true},
        {"close's right edge",
         {overlay->closeArea.getRight (), overlay->closeArea.getCentreY ()},
         false},
        {"below the squares",
         {overlay->nextArea.getCentreX (), overlay->nextArea.getBottom ()},
         false},
        {"the page", {500, 300}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        overlay->mouseMove (mouseEventAt (*overlay, c.at.toFloat (), {}));
        EXPECT_EQ (overlay->getMouseCursor () == juce::MouseCursor::PointingHandCursor, c.hand);
        EXPECT_EQ (overlay->getMouseCursor () == juce::MouseCursor::ParentCursor, !c.hand);
    }
}

TEST_F (TutorialOnMainView, ClosingSurvivesItsOwnClickAndIsGoneAfterTheMessageLoopRan)
{
    juce::Component::SafePointer<TutorialOverlay> watched (overlay);
    // Starting on the last page makes the reset to page 0 by the closing click visible.
    overlay->pageIndex = 2;
    clickAt (*overlay, overlay->closeArea);
    // Still alive when its handler returns: deleting it inside would pull it from under itself.
    ASSERT_NE (watched.getComponent (), nullptr);
    EXPECT_EQ (main->tutorialOverlay.get (), overlay);
    EXPECT_EQ (overlay->pageIndex, 0);

    EXPECT_TRUE (
        sonivo::test::pumpMessagesUntil ([&] { return watched.getComponent () == nullptr; }, 3000));
    EXPECT_EQ (main->tutorialOverlay, nullptr);
    EXPECT_FALSE (main->getChildren ().contains (watched.getComponent ()));
}

TEST_F (TutorialOnMainView, ANewOverlayReplacesTheOldOneAndAClosedOldOneLeavesTheNewAlone)
{
    juce::Component::SafePointer<TutorialOverlay> first (overlay);
    clickAt (*overlay, overlay->closeArea); // its deletion is posted
    main->setTutorialOverlay (std::make_unique<TutorialOverlay> (makePages (2)));
    EXPECT_EQ (first.getComponent (), nullptr) << "replacing deletes the earlier overlay";
    auto* second = main->tutorialOverlay.get ();
    // Lets the deletion posted by the first overlay run, now that another overlay is installed.
    sonivo::test::pumpMessagesFor (50);
    EXPECT_EQ (main->tutorialOverlay.get (), second) << "the old close must not drop the new one";
    EXPECT_EQ (second->getBounds (), main->getLocalBounds ());
}

TEST (TutorialOverlay, WithoutPagesItShowsBlackAndIgnoresPreviousAndNext)
{
    TutorialOverlay overlay ({});
    overlay.setSize (400, 300);
    // Without pages there is nothing to wrap around, so the index has to stay 0 for both squares.
    for (auto square : {overlay.nextArea, overlay.previousArea})
    {
        clickAt (overlay, square);
        EXPECT_EQ (overlay.pageIndex, 0);
    }
    const auto image = sonivo::test::paintAlone (overlay);
    EXPECT_EQ (argbAt (image, 200, 150), 0xff000000u);
    // Outside a main view the close square has nobody to drop it: it stays.
    juce::Component::SafePointer<TutorialOverlay> watched (&overlay);
    clickAt (overlay, overlay.closeArea);
    sonivo::test::pumpMessagesFor (30);
    EXPECT_NE (watched.getComponent (), nullptr);
}
