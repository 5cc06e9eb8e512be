/*
 * Checks the octave selector, a small keyboard of 72 keys, by sending it mouse releases and
 * reading pixels of its painted image. Plain tests use an unbound selector, while the fixture
 * binds one to the engine's loops and shows it in a window, so that repaints caused by loading and
 * clearing can be observed. A release selects key / 12 as the octave, and that parameter moves the
 * orange frame and the pad view. Key colours depend on whether the key's loop holds a sample.
 */
#include "ui/player/OctaveSelector.h"
#include "plugin/actions/ClearKeyAction.h"
#include "tests/ui/LoopsViewTestSupport.h"
#include "tests/ui/PlayerControlsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using sonivo::test::argbAt;
using sonivo::test::mouseEventAt;
using sonivo::test::paintAlone;

// Reads the octave from the parameter itself, the same value the tests set before they paint or
// click.
int selectedOctave (OctaveSelector& selector)
{
    return selector.selectedOctave.def->getValue ()->getAsInt ();
}

/** A transparent child over the whole selector that counts how often it is painted: any
    repaint of the selector paints it too. */
struct PaintCounter : public juce::Component
{
    // Lets clicks pass through to the selector, which the counter covers completely.
    PaintCounter () { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

/** The "C" label of a white key: the columns inside the key whose pixels below the black keys
    differ from the key's own colour, as [first, last]. */
juce::Range<int> labelColumns (const juce::Image& image, juce::Rectangle<float> key,
                               juce::uint32 keyColour)
{
    int first = -1, last = -1;
    // Scanning starts at 60 % of the key's height, below the black keys: for a key 40 high from
    // the top that is y 24.
    const auto area = key.toNearestInt ();
    for (int x = area.getX (); x < area.getRight (); ++x)
        for (int y = area.getY () + area.getHeight () * 6 / 10; y < area.getBottom (); ++y)
            if (argbAt (image, x, y) != keyColour)
            {
                if (first < 0)
                    first = x;
                last = x;
                // One differing pixel is enough for the column to count.
                break;
            }
    return {first, last};
}

/** The selector of the connected key area, standing alone in a window of its own with loop
    states of the engine's loops, as the connector makes them. */
class OctaveSelectorWithEngine : public sonivo::test::LoopsViewFixture
{
protected:
    OctaveSelectorWithEngine ()
    {
        // State i belongs to loop i, which is also the key number, so the order of adding matters.
        for (int i = 0; i < engine->getNumLoops (); ++i)
            standalone.loopStates.add (
                new OctaveSelector::LoopState (i, &standalone, engine->getLoop (i)));
        standalone.setSize (720, 40);
        standalone.addAndMakeVisible (counter);
        // Set after the selector has its size; a counter without an area would not be painted and
        // would count nothing.
        counter.setBounds (standalone.getLocalBounds ());
        // A component has to be showing in a window before a repaint request leads to a paint
        // call.
        standalone.addToDesktop (0);
        standalone.setVisible (true);
        // Gets the first paint over with before a test starts counting.
        sonivo::test::pumpMessagesFor (50);
    }
    ~OctaveSelectorWithEngine () override { standalone.removeFromDesktop (); }

    juce::uint32 keyColour (int key)
    {
        const auto image = paintAlone (standalone);
        // Black keys cover the upper corners of their white neighbours: white keys are read
        // near their bottom (no labels on these keys), black ones near their top.
        const auto bounds = standalone.keyBounds[key];
        const bool black = SonivoComponentConnector::isWhiteKey (key) == false;
        return argbAt (
            image, juce::roundToInt (bounds.getCentreX ()),
            juce::roundToInt (black ? bounds.getY () + 3.0f : bounds.getBottom () - 3.0f));
    }

    OctaveSelector standalone;
    // Declared after the selector and so destroyed before it, while its parent still exists.
    PaintCounter counter;
};
} // namespace

TEST (OctaveSelector, AReleaseOnAKeySelectsItsOctaveAndOneOutsideEveryKeyDoesNothing)
{
    OctaveSelector selector;
    selector.setSize (720, 40);
    // Six octaves of twelve keys; the cases index the bounds up to key 71, so the count is checked
    // first.
    ASSERT_EQ (selector.keyBounds.size (), 72);
    const auto& kb = selector.keyBounds;
    struct Case
    {
        const char* name;
        juce::Point<float> at;
        int expected; // -1: unchanged
    };
    // The octave is the key number divided by 12: 13 gives 1, 46 gives 3 and 71 gives 5. Right and
    // bottom edges do not belong to a key, so a release exactly on them leaves the octave
    // unchanged.
    const Case cases[] = {
        {"black key C#2 (13)", kb[13].getCentre (), 1},
        {"white key C2 (12)", kb[12].getCentre (), 1},
        {"left edge of key 0", {kb[0].getX (), kb[0].getCentreY ()}, 0},
        {"last key B6 (71)", kb[71].getCentre (), 5},
        {"exactly on the right edge of key 71", {kb[71].getRight (), kb[71].getCentreY ()}, -1},
        {"exactly on the bottom edge of key 40", {kb[40].getCentreX (), kb[40].getBottom ()}, -1},
        {"black key A#4 (46) over its white neighbours",
         {kb[46].getCentreX (), kb[46].getY () + 1.0f},
         3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Octave 2 is expected by none of the hits, so an ignored release cannot be mistaken for a
        // selection.
        selector.selectedOctave.def->getValue ()->setAsInt (2);
        ASSERT_EQ (selectedOctave (selector), 2);
        selector.mouseUp (mouseEventAt (selector, c.at));
        EXPECT_EQ (selectedOctave (selector), c.expected < 0 ? 2 : c.expected);
    }
}

TEST (OctaveSelector, TheOrangeFrameEnclosesTheTwelveKeysOfTheSelectedOctave)
{
    OctaveSelector selector;
    selector.setSize (720, 40);
    for (int octave = 0; octave < 6; ++octave)
    {
        SCOPED_TRACE (octave);
        selector.selectedOctave.def->getValue ()->setAsInt (octave);
        const auto image = paintAlone (selector);
        // Octave n spans keys 12n to 12n + 11, for example 24 to 35 for octave 2. The frame is
        // read on its four sides: at half height on the left and right, at half width on the top
        // and bottom rows.
        const auto first = selector.keyBounds[12 * octave];
        const auto last = selector.keyBounds[12 * octave + 11];
        const int left = juce::roundToInt (first.getX ());
        // The right edge is exclusive, so the last column inside the octave is one to its left.
        const int right = juce::roundToInt (last.getRight ()) - 1;
        const int midY = juce::roundToInt (first.getCentreY ());
        EXPECT_EQ (argbAt (image, left, midY), OctaveSelector::octaveFrameColour);
        EXPECT_EQ (argbAt (image, right, midY), OctaveSelector::octaveFrameColour);
        EXPECT_EQ (argbAt (image, (left + right) / 2, 0), OctaveSelector::octaveFrameColour);
        EXPECT_EQ (argbAt (image, (left + right) / 2, selector.getHeight () - 1),
                   OctaveSelector::octaveFrameColour);
        // The keys beside the octave carry no frame.
        for (int other : {12 * octave - 6, 12 * octave + 17})
            if (juce::isPositiveAndBelow (other, 72))
            {
                // The two keys lie in the middle of the neighbouring octaves. Octave 0 would give
                // key -6 and octave 5 key 77; both are off the keyboard and skipped.
                EXPECT_NE (
                    argbAt (image, juce::roundToInt (selector.keyBounds[other].getCentreX ()), 0),
                    OctaveSelector::octaveFrameColour);
            }
    }
}

TEST (OctaveSelector, ASelectedOctaveOutsideTheKeyboardDrawsNoFrameOnTheKeys)
{
    OctaveSelector selector;
    selector.setSize (720, 40);
    selector.selectedOctave.def->getValue ()->setAsInt (9);
    // The parameter may limit what it is given, so the value is read back before anything is
    // concluded from the picture.
    if (selectedOctave (selector) != 9)
        GTEST_SKIP () << "the parameter's range holds no octave 9";
    const auto image = paintAlone (selector);
    for (int key : {0, 30, 71})
        EXPECT_NE (argbAt (image, juce::roundToInt (selector.keyBounds[key].getCentreX ()), 0),
                   OctaveSelector::octaveFrameColour);
}

// Over an engine: the first engine of the process fills the key names the labels show.
TEST_F (OctaveSelectorWithEngine, OctaveLabelsAreRescaledToTheKeyWidthLessFourPixelsOnEveryResize)
{
    // Key 0 starts octave 1, so key 24 is two octaves up and named C3. Keys 0 and 24 are the
    // labelled ones measured below.
    ASSERT_EQ (SonivoEngine::getKeyName (24), "C3");
    OctaveSelector selector;
    for (int width : {360, 720, 1176})
    {
        SCOPED_TRACE (width);
        // The height follows the width in whole pixels: 20, 40 and 65 for the three widths.
        selector.setSize (width, width / 18);
        selector.selectedOctave.def->getValue ()->setAsInt (5); // frame away from key 0 and 24
        const auto image = paintAlone (selector);
        for (int key : {0, 24})
        {
            const auto bounds = selector.keyBounds[key];
            // This selector has no loop states, so its white keys have the empty colour and a
            // pixel of another colour belongs to the label.
            const auto columns = labelColumns (image, bounds, OctaveSelector::whiteKeyEmptyColour);
            ASSERT_GE (columns.getStart (), 0) << "no label on key " << key;
            const float wanted = bounds.getWidth () - 4.0f;
            // Antialiased edges may light one more column on either side.
            EXPECT_NEAR ((float)(columns.getLength () + 1), wanted, 2.0f) << key;
            // Columns are pixel indexes, and the centre of pixel n is at n + 0.5, hence the half
            // pixel taken off the key's centre.
            EXPECT_NEAR ((float)(columns.getStart () + columns.getEnd ()) / 2.0f,
                         bounds.getCentreX () - 0.5f, 1.5f);
        }
    }
}

TEST (OctaveSelector, BeforeBindingEveryKeyIsEmpty)
{
    OctaveSelector selector;
    selector.setSize (720, 40);
    const auto image = paintAlone (selector);
    // Black keys are read near the top, and white ones near the bottom, where no black key covers
    // them.
    for (int key : {1, 30, 70})
        EXPECT_EQ (argbAt (image, juce::roundToInt (selector.keyBounds[key].getCentreX ()), 5),
                   OctaveSelector::blackKeyEmptyColour);
    for (int key : {2, 31, 71})
        EXPECT_EQ (argbAt (image, juce::roundToInt (selector.keyBounds[key].getCentreX ()),
                           selector.getHeight () - 4),
                   OctaveSelector::whiteKeyEmptyColour);
}

TEST_F (OctaveSelectorWithEngine, LoadingAndClearingALoopRecoloursItsKeyOnTheLengthNoticeAlone)
{
    ASSERT_EQ (keyColour (30), OctaveSelector::blackKeyEmptyColour);
    ASSERT_EQ (keyColour (31), OctaveSelector::whiteKeyEmptyColour);

    // Pending repaints are worked off before the counter is reset, so that the next paint counted
    // comes from loading.
    sonivo::test::pumpMessagesFor (50);
    counter.paints = 0;
    loadLoops ({30, 31});
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return counter.paints > 0; }, 3000))
        << "the selector was not repainted";
    EXPECT_EQ (keyColour (30), OctaveSelector::blackKeyUsedColour);
    EXPECT_EQ (keyColour (31), OctaveSelector::whiteKeyUsedColour);
    // Key 29 was not loaded and must keep the empty colour, although the whole selector was
    // repainted.
    EXPECT_EQ (keyColour (29), OctaveSelector::whiteKeyEmptyColour);

    sonivo::test::pumpMessagesFor (50);
    counter.paints = 0;
    // The undo manager takes ownership of the action, so the test does not delete it.
    ASSERT_TRUE (undoManager ().perform (new ClearKeyAction (engine, 30)));
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return counter.paints > 0; }, 3000))
        << "the selector was not repainted";
    EXPECT_EQ (keyColour (30), OctaveSelector::blackKeyEmptyColour);
    // Clearing key 30 must leave its loaded neighbour alone.
    EXPECT_EQ (keyColour (31), OctaveSelector::whiteKeyUsedColour);
}

TEST_F (OctaveSelectorWithEngine, TheConnectorGivesTheKeyAreaSelectorOneLoopStatePerLoopInOrder)
{
    auto* selector = main->keyAssignmentArea->octaveSelector;
    // Asserted because the states are indexed one by one afterwards.
    ASSERT_EQ (selector->loopStates.size (), engine->getNumLoops ());
    for (int i = 0; i < selector->loopStates.size (); ++i)
    {
        EXPECT_EQ (selector->loopStates[i]->loopIndex, i);
        EXPECT_EQ (selector->loopStates[i]->loop, engine->getLoop (i));
        EXPECT_EQ (selector->loopStates[i]->owner, selector);
    }
    loadLoops ({30});
    EXPECT_TRUE (selector->loopStates[30]->hasSample ());
    // Loading loop 30 must show in its own state alone; a shift by one would show up here.
    EXPECT_FALSE (selector->loopStates[29]->hasSample ());

    // A second walk over the tree binds nothing twice.
    connector->connectTree (engine->getControllable (), main, {});
    EXPECT_EQ (selector->loopStates.size (), engine->getNumLoops ());

    // The key area's octave parameter is the selector's: a release moves the pad view.
    selector->setSize (720, 40);
    selector->mouseUp (mouseEventAt (*selector, selector->keyBounds[40].getCentre ()));
    EXPECT_EQ (main->keyAssignmentArea->selectedViewOctave->getValue ()->getAsInt (), 3)
        << selector->getBounds ().toString () << " " << selector->keyBounds[40].toString () << " "
        << selector->findKeyAt (selector->keyBounds[40].getCentre ());
    // The pad view follows through the message loop, so its offset is read after pumping.
    sonivo::test::pumpMessagesFor (30);
    // Key 40 lies in octave 40 / 12 = 3, whose first key is 3 * 12 = 36.
    EXPECT_EQ ((int)view->padViewSettings.getProperty ("offset"), 36);
}

TEST (KeyAreaControls, IconButtonSectionsInsetTheirButtonsByAFractionOfTheirHeight)
{
    KeyAssignmentArea area;
    area.setSize (1344, 210); // TOP: round(0.190421 × 210) = 40
    struct Case
    {
        const char* path;
        juce::Button* button;
        int inset; // trunc(40 × 0.23) = 9, trunc(40 × 0.2) = 8
    };
    const Case cases[] = {{"*/PLAY/CONTENT", area.playButton, 9},
                          {"*/UNDO/CONTENT", area.undoButton, 8},
                          {"*/REDO/CONTENT", area.redoButton, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        auto* section = area.layoutRoot.getContentRoot ()->findSection (c.path);
        // The section is dereferenced next, so an unknown path has to end the test here.
        ASSERT_NE (section, nullptr);
        ASSERT_EQ (section->bounds.getHeight (), 40);
        EXPECT_EQ (section->componentInsets, juce::BorderSize<int> (c.inset));
        // The inset is taken off on all four sides: a section 40 high leaves the play button 40 -
        // 18 = 22 and the other two 40 - 16 = 24.
        EXPECT_EQ (c.button->getBounds (), section->bounds.reduced (c.inset));
    }
}
