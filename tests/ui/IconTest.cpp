/*
 * Checks icon paths, button images and the frames of an animated button by their features instead
 * of against stored pictures. Paths are probed at chosen points and measured by their bounds;
 * rendered images are judged by counting pixels of a colour or by contrast. Details of a drawing
 * may therefore change as long as these features hold. The frames come from a loader that refills
 * the array it is given and hands the same pixel data to later calls.
 */
#include "tests/ui/LookAndFeelTestSupport.h"
#include "ui/foundation/drawing/ButtonImages.h"
#include "ui/foundation/drawing/Icons.h"
#include "ui/foundation/drawing/VivaroButtonFrames.h"

#include <gtest/gtest.h>

namespace
{
using lafTest::sameImages;

// Each contour begins with a start element, so counting those counts the contours, open or closed.
int subPathsOf (const juce::Path& path)
{
    int count = 0;
    for (juce::Path::Iterator it (path); it.next ();)
        count += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
    return count;
}

/** The path filled in white on black, for judging where its ink lies. */
juce::Image fill (const juce::Path& path, int width, int height)
{
    return lafTest::render (width, height,
                            [&] (juce::Graphics& g)
                            {
                                g.setColour (juce::Colours::white);
                                g.fillPath (path);
                            });
}
} // namespace

// Both arrows fill the same box of 21.39 × 16.99, so one can replace the other without a shift. A
// point at x in undo corresponds to 21.39 − x in redo.
TEST (Icons, UndoArrowSpansItsBoxAndRedoMirrorsIt)
{
    juce::Path undo, redo;
    createUndoRedoArrowPath (undo, true);
    createUndoRedoArrowPath (redo, false);
    for (const auto* path : {&undo, &redo})
    {
        const auto bounds = path->getBounds ();
        EXPECT_NEAR (bounds.getX (), 0.0f, 1e-4f);
        EXPECT_NEAR (bounds.getY (), 0.0f, 1e-4f);
        EXPECT_NEAR (bounds.getWidth (), 21.39f, 1e-4f);
        EXPECT_NEAR (bounds.getHeight (), 16.99f, 1e-4f);
        // With this winding rule, parts of a shape that overlap while running the same way add up;
        // under the even-odd rule they would cut a hole.
        EXPECT_TRUE (path->isUsingNonZeroWinding ());
    }
    // The head is on the left of undo and on the right of redo.
    EXPECT_TRUE (undo.contains (9.2f, 1.0f));
    EXPECT_FALSE (redo.contains (9.2f, 1.0f));
    EXPECT_TRUE (undo.contains (20.4f, 15.0f)); // the shaft turning down on the right
    EXPECT_FALSE (redo.contains (20.4f, 15.0f));
    int inside = 0;
    for (float y = 0.25f; y < 17.0f; y += 0.5f)
        for (float x = 0.25f; x < 21.39f; x += 0.5f)
        {
            const bool a = undo.contains (x, y);
            const bool b = redo.contains (21.39f - x, y);
            // Points on an edge may fall either way; the mirror holds with a few at most.
            inside += a ? 1 : 0;
            // A single differing sample fails the test, but sampling goes on, so one run lists the
            // position of each difference.
            if (a != b)
                ADD_FAILURE () << "mirror differs at " << x << ", " << y;
        }
    // Two empty paths would mirror each other perfectly, so some ink is required as well.
    EXPECT_GT (inside, 50);
}

TEST (Icons, GearSignalAndInfinityHaveTheirShapes)
{
    juce::Path gear, signal, infinity;
    createSettingsIconPath (gear);
    createSignalIconPath (signal);
    createInfinityIconPath (infinity);

    // The gear is drawn on a grid of 12800 units with its centre at 6400, so the probes are
    // distances from there: 3500 up lies in the solid body, 6200 in the teeth.
    EXPECT_TRUE (juce::Rectangle<float> (0, 0, 12800, 12800).contains (gear.getBounds ()));
    EXPECT_GT (gear.getBounds ().getWidth (), 12000.0f);
    EXPECT_FALSE (gear.contains (6400.0f, 6400.0f)); // the hole
    EXPECT_TRUE (gear.contains (6400.0f, 6400.0f - 3500.0f));
    int teeth = 0; // tips crossed on a circle just inside the outer radius
    bool wasIn = gear.contains (6400.0f, 6400.0f - 6200.0f);
    // Goes round clockwise in half-degree steps and counts each change from empty to ink. The last
    // step, 720, is the starting point again, so a tooth lying across twelve o'clock is counted
    // once, when it is entered at the end.
    for (int i = 1; i <= 720; ++i)
    {
        const float angle = (float)i * juce::MathConstants<float>::twoPi / 720.0f;
        const bool in = gear.contains (6400.0f + 6200.0f * std::sin (angle),
                                       6400.0f - 6200.0f * std::cos (angle));
        teeth += (in && !wasIn) ? 1 : 0;
        wasIn = in;
    }
    EXPECT_EQ (teeth, 8);

    EXPECT_TRUE (juce::Rectangle<float> (0, 0, 100, 60).contains (signal.getBounds ()));
    EXPECT_TRUE (signal.contains (50.0f, 30.0f));          // the dot
    EXPECT_FALSE (signal.contains (50.0f + 11.0f, 30.0f)); // gap before the inner arc
    // Distances are taken from the dot at (50, 30), the middle of the 100 × 60 box: one arc on
    // each side at 17 and another pair at 29.
    for (const float radius : {17.0f, 29.0f})
    {
        EXPECT_TRUE (signal.contains (50.0f + radius, 30.0f));
        EXPECT_TRUE (signal.contains (50.0f - radius, 30.0f));
        EXPECT_FALSE (signal.contains (50.0f, 30.0f - radius)); // arcs open up and down
    }

    const auto box = infinity.getBounds ();
    EXPECT_NEAR (box.getX (), 0.0f, 1e-3f);
    EXPECT_GT (box.getWidth () / box.getHeight (), 2.0f);
    const auto centre = box.getCentre ();
    EXPECT_TRUE (infinity.contains (centre));                     // the crossing
    EXPECT_FALSE (infinity.contains (centre.translated (27, 0))); // inside each loop
    EXPECT_FALSE (infinity.contains (centre.translated (-27, 0)));
    // Three units in from the right end lies in the line of the loop itself, in contrast to the
    // hollow found at 27.
    EXPECT_TRUE (infinity.contains (centre.translated (box.getWidth () / 2 - 3, 0)));
}

TEST (Icons, CornerMarksAndCharacterBoxes)
{
    juce::Path corners;
    createCornerMarksIconPath (corners);
    EXPECT_EQ (corners.getBounds (), juce::Rectangle<float> (0, 0, 50, 50));
    EXPECT_EQ (subPathsOf (corners), 4);
    // The marks are bare lines without an area, so containment is asked of their stroked outline,
    // which covers one unit to each side of a line.
    juce::Path stroked;
    juce::PathStrokeType (2.0f).createStrokedPath (stroked, corners);
    for (const auto p :
         {juce::Point<float> (0, 10), juce::Point<float> (10, 0), juce::Point<float> (40, 0),
          juce::Point<float> (50, 40), juce::Point<float> (10, 50)})
        EXPECT_TRUE (stroked.contains (p)) << p.toString ();
    EXPECT_FALSE (stroked.contains (25.0f, 0.0f)); // the gap between two marks
    EXPECT_FALSE (stroked.contains (0.0f, 25.0f));

    juce::Path letters, digits;
    createCharacterBoxesIconPath (letters, true);
    createCharacterBoxesIconPath (digits, false);
    for (const auto* path : {&letters, &digits})
    {
        const auto bounds = path->getBounds ();
        // Three boxes follow one another at a step of 40, and the line adds one unit: 3 × 40 + 1 =
        // 121. The height is 60 + 1 in the same way.
        EXPECT_NEAR (bounds.getWidth (), 121.0f, 0.01f);
        EXPECT_NEAR (bounds.getHeight (), 61.0f, 0.01f);
        const auto image = fill (*path, 130, 70);
        for (int box = 0; box < 3; ++box)
        {
            SCOPED_TRACE (box);
            // A character inside each box, clear of the outline.
            const auto inner = image.getClippedImage ({40 * box + 3, 3, 34, 54});
            const auto ink =
                lafTest::boundsWhere (inner, [] (juce::Colour c) { return c.getRed () > 100; });
            EXPECT_FALSE (ink.isEmpty ());
            // Within the 34 columns cut out of the box, the first and the last must stay empty:
            // the right edge is exclusive, so 33 means that column 32 is the last with ink.
            EXPECT_GE (ink.getX (), 1);
            EXPECT_LE (ink.getRight (), 33);
            // The outline: a line along the box's top.
            EXPECT_GT (image.getPixelAt (40 * box + 20, 0).getRed (), 100);
        }
    }
    // Both icons share the same boxes, so a difference can only come from the characters.
    EXPECT_NE (letters.toString (), digits.toString ());
}

namespace
{
/** Which of the three drawables a slot shows, by its colours. */
juce::String kindOf (const juce::Drawable* drawable, juce::Colour normal, juce::Colour on,
                     bool filled)
{
    // The disabled image is recognised first and by its fill, even when the images are stroked.
    // Its colour is the normal one darkened: 191, 187 and 176 divided by 1.4 and cut to whole
    // numbers give 136, 133 and 125.
    auto* path = dynamic_cast<const juce::DrawablePath*> (drawable);
    if (path == nullptr)
        return "none";
    if (path->getFill ().colour == juce::Colour (0xff88857d))
        return "disabled";
    const auto colour = filled ? path->getFill ().colour : path->getStrokeFill ().colour;
    return colour == normal ? "normal" : colour == on ? "on" : "unknown";
}
} // namespace

TEST (PathButtonImages, FillTheEightSlotsAndDarkenTheDisabledImage)
{
    const juce::Colour normal (0xffbfbbb0), on (0xffff5c00), background (0xff222324);
    juce::Path normalPath, onPath;
    createUndoRedoArrowPath (normalPath, true);
    createUndoRedoArrowPath (onPath, false);

    for (const bool filled : {true, false})
    {
        SCOPED_TRACE (filled);
        juce::DrawableButton button ("b", juce::DrawableButton::ImageFitted);
        // The function returns the very button it was given, so calls can be chained.
        EXPECT_EQ (
            &setPathButtonImages (button, normalPath, onPath, filled, normal, on, background),
            &button);
        const auto kind = [&] (const juce::Drawable* d) { return kindOf (d, normal, on, filled); };

        button.setToggleState (false, juce::dontSendNotification);
        EXPECT_EQ (kind (button.getNormalImage ()), "normal");
        EXPECT_EQ (kind (button.getOverImage ()), "normal"); // no over image
        // Pressing shows the on look while the button is off. While it is on, pressing shows the
        // darkened image and not the normal one.
        EXPECT_EQ (kind (button.getDownImage ()), "on");
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (kind (button.getNormalImage ()), "on");
        EXPECT_EQ (kind (button.getOverImage ()), "on");
        EXPECT_EQ (kind (button.getDownImage ()), "disabled");

        // Disabled: the disabled image when off; none when on, so the framework shows the
        // normal-on image faded.
        button.setEnabled (false);
        button.setToggleState (false, juce::sendNotificationSync);
        // The button keeps the image it currently shows as its only child component, so child 0 is
        // what can be seen. The getters above only tell which image would be chosen.
        ASSERT_EQ (button.getNumChildComponents (), 1);
        EXPECT_EQ (kind (dynamic_cast<juce::Drawable*> (button.getChildComponent (0))), "disabled");
        button.setToggleState (true, juce::sendNotificationSync);
        auto* shown = dynamic_cast<juce::Drawable*> (button.getChildComponent (0));
        EXPECT_EQ (kind (shown), "on");
        EXPECT_FLOAT_EQ (shown->getAlpha (), 0.4f);

        EXPECT_EQ (button.findColour (juce::DrawableButton::backgroundColourId), background);
        EXPECT_EQ (button.findColour (juce::DrawableButton::backgroundOnColourId), background);

        auto* normalImage = dynamic_cast<juce::DrawablePath*> (button.getNormalImage ());
        // getNormalImage follows the toggle state, so the button has to be off again for the
        // normal path to be the one compared.
        button.setToggleState (false, juce::dontSendNotification);
        normalImage = dynamic_cast<juce::DrawablePath*> (button.getNormalImage ());
        ASSERT_NE (normalImage, nullptr);
        EXPECT_EQ (normalImage->getPath ().getBounds (), normalPath.getBounds ());
        EXPECT_FLOAT_EQ (normalImage->getStrokeType ().getStrokeThickness (), filled ? 0.0f : 2.0f);
        if (!filled)
        {
            EXPECT_EQ (normalImage->getStrokeType ().getJointStyle (),
                       juce::PathStrokeType::curved);
            EXPECT_EQ (normalImage->getStrokeType ().getEndStyle (), juce::PathStrokeType::butt);
            auto* onImage = dynamic_cast<juce::DrawablePath*> (button.getDownImage ());
            EXPECT_FLOAT_EQ (onImage->getStrokeType ().getStrokeThickness (), 2.0f);
        }
    }
}

TEST (PathButtonImages, CloseButtonIsAnOrangeFittedX)
{
    // The returned button belongs to the caller, so it goes straight into an owning pointer.
    std::unique_ptr<juce::DrawableButton> close (createCloseButton ());
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName (), "Close");
    EXPECT_EQ (close->getStyle (), juce::DrawableButton::ImageFitted);
    auto* image = dynamic_cast<juce::DrawablePath*> (close->getNormalImage ());
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getFill ().colour, juce::Colour (0xffff5c00));
    EXPECT_EQ (image->getStrokeFill ().colour, juce::Colour (0xffff5c00));
    EXPECT_EQ (close->getDownImage (), image); // its only image

    // An x: ink at the four ends and the crossing, none in the middle of each side.
    const auto box = image->getPath ().getBounds ();
    EXPECT_FALSE (box.isEmpty ());
    const auto& path = image->getPath ();
    EXPECT_TRUE (path.contains (box.getCentre ()));
    EXPECT_FALSE (path.contains (box.getCentreX (), box.getY () + 1.0f));
    EXPECT_FALSE (path.contains (box.getX () + 1.0f, box.getCentreY ()));
}

// Image 0 is the disabled look, the animation starts at image 1, and the last image is the one
// that stays. All have the same size and an alpha channel, so they can be swapped in place over
// any background.
TEST (VivaroFrames, FortySixFramesHoldOnTheSecondAndEndInTheInfinitySign)
{
    juce::Array<juce::Image> frames;
    frames.add (juce::Image (juce::Image::RGB, 1, 1, true)); // replaced, not appended to
    loadVivaroButtonFrames (frames);
    ASSERT_EQ (frames.size (), 46);
    for (const auto& frame : frames)
    {
        EXPECT_EQ (frame.getWidth (), 500);
        EXPECT_EQ (frame.getHeight (), 72);
        EXPECT_TRUE (frame.hasAlphaChannel ());
    }
    // The hold: frame 2 repeats frame 1, which is why the loop leaves it out. Each other frame
    // must differ from the one before it.
    EXPECT_TRUE (sameImages (frames[2], frames[1]));
    for (int i = 1; i < frames.size (); ++i)
    {
        if (i == 2)
            continue;
        EXPECT_FALSE (sameImages (frames[i], frames[i - 1])) << "frame " << i;
    }

    // Grey is bright with red and blue within 40 of each other. The orange below needs red above
    // 200 and blue under 60, at least 140 apart, so no pixel can count as both.
    const auto grey = [] (juce::Colour c) {
        return c.getAlpha () > 200 && c.getRed () > 150 &&
               std::abs (c.getRed () - c.getBlue ()) < 40;
    };
    const auto orange = [] (juce::Colour c)
    { return c.getAlpha () > 200 && c.getRed () > 200 && c.getBlue () < 60; };
    // The enabled look (image 1, where the animation starts) is the whole grey wordmark.
    EXPECT_GT (lafTest::countWhere (frames[1], grey), 1000);
    EXPECT_EQ (lafTest::countWhere (frames[1], orange), 0);
    EXPECT_EQ (lafTest::countWhere (frames.getLast (), grey), 0);
    EXPECT_GT (lafTest::countWhere (frames.getLast (), orange), 1000);
    // A corner outside the drawing must be fully transparent, so that whatever lies behind the
    // button shows through.
    EXPECT_EQ (frames.getLast ().getPixelAt (0, 0).getAlpha (), 0);
}

TEST (VivaroFrames, TheDisabledLookIsTheWordmarkDimmedPlainlyApartFromTheEnabledOne)
{
    juce::Array<juce::Image> frames;
    loadVivaroButtonFrames (frames);
    ASSERT_EQ (frames.size (), 46);
    // As the key area shows them: over its background.
    const juce::Colour keyArea (0xff222324);
    const auto shown = [&] (const juce::Image& frame)
    {
        return lafTest::render (
            frame.getWidth (), frame.getHeight (),
            [&] (juce::Graphics& g) { g.drawImageAt (frame, 0, 0); }, keyArea);
    };
    // The bare key area without any frame, against which the ink of both looks is measured.
    const auto background = lafTest::render (
        500, 72, [] (juce::Graphics&) {}, keyArea);
    const auto disabled = shown (frames[0]), enabled = shown (frames[1]);
    const juce::Rectangle<int> whole (0, 0, 500, 72);

    // The enabled wordmark reads as text; the disabled one is still there but below the 3 : 1
    // that marks an active control.
    EXPECT_GE (lafTest::addedInkContrast (enabled, background, whole), 4.5f);
    const float disabledContrast = lafTest::addedInkContrast (disabled, background, whole);
    EXPECT_GT (disabledContrast, 1.3f);
    EXPECT_LT (disabledContrast, 3.0f);

    // The same wordmark in the same place...
    const auto inked = [&] (juce::Colour c) { return c != keyArea; };
    const auto disabledInk = lafTest::boundsWhere (disabled, inked);
    const auto enabledInk = lafTest::boundsWhere (enabled, inked);
    // Two pixels of play at the left and right ends allow for faint edge pixels that differ
    // between the two looks.
    EXPECT_LE (std::abs (disabledInk.getX () - enabledInk.getX ()), 2);
    EXPECT_LE (std::abs (disabledInk.getRight () - enabledInk.getRight ()), 2);
    // ...but most of its ink looks plainly different.
    int ink = 0, differing = 0;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 500; ++x)
        {
            // Pixels that are background in both pictures are left out; counted in, the large
            // empty area would drown the share of differing ink.
            const auto a = disabled.getPixelAt (x, y), b = enabled.getPixelAt (x, y);
            if (a == keyArea && b == keyArea)
                continue;
            ++ink;
            differing += sonivo::test::contrastRatio (a, b) >= 1.5f ? 1 : 0;
        }
    ASSERT_GT (ink, 1000);
    // More than half of the ink must differ by a contrast of at least 1.5. The check above makes
    // sure that there is enough ink for that share to mean something.
    EXPECT_GT (differing, ink / 2) << differing << " of " << ink << " ink pixels differ";
}

TEST (VivaroFrames, LaterCallsHandOutTheFramesOfTheFirstInsteadOfDrawingThemAgain)
{
    juce::Array<juce::Image> first, second;
    loadVivaroButtonFrames (first);
    // The array is not empty before the second call, so a later call too must replace the
    // contents, or the count would come to 47.
    second.add (juce::Image (juce::Image::RGB, 1, 1, true));
    loadVivaroButtonFrames (second);
    ASSERT_EQ (first.size (), 46);
    ASSERT_EQ (second.size (), 46);
    // Comparing two images with == asks whether they share their pixel data, which is stricter
    // than looking alike. It follows that drawing into one of these images would show in the other
    // arrays as well, so callers should only read them.
    for (int i = 0; i < first.size (); ++i)
        EXPECT_TRUE (first[i] == second[i]) << "frame " << i; // the same pixel data
}
