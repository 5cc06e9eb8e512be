/*
 * Checks what the loop editor's range band, markers, snap marks and trigger switch paint, where
 * its mouse input goes and whether its listeners leave. The painting tests write a range or a grid
 * to loop 0, draw one child into an image and read single pixels at a fraction of the ring and a
 * share of the radius. The input tests hand made-up mouse events to a component inside a parent
 * that records what reaches it. One test runs an audio thread to move the play cursor, and one
 * destroys the editor and then looks at the listener lists of the parameters it had joined.
 */
#include "tests/ui/editor/WavelensTestSupport.h"

#include "engine/looptime/SonivoLoopTimeline.h"
#include "ui/editor/LookingGlassLayer.h"
#include "ui/player/WavelensCursor.h"

using namespace sonivo::test;

namespace
{
// ARGB words with the alpha in the top byte: outsidePie is black at alpha 0x80, about half
// transparent. A pixel that nothing has painted reads as 0, which the tests use for "clear".
constexpr juce::uint32 rangeBand = 0xff353838, markAccent = 0xffff5c00, black = 0xff000000,
                       longMark = 0xff838484, shortMark = 0xff5d5e5e, outsidePie = 0x80000000;

// Starts with loop 0 as the edited loop, so a range or grid written to loop 0 is what the views
// show. Tests about other loops switch with editLoopNumber themselves.
class RangeViews : public WavelensFixture
{
protected:
    RangeViews () { editLoopNumber (0); }

    /** A child drawn alone into a transparent image of its size. */
    static juce::Image snapshot (juce::Component& c)
    {
        // The scale of 1 gives one image pixel per component unit; the pixel positions worked out
        // from the image's width rely on that.
        return c.createComponentSnapshot (c.getLocalBounds (), false, 1.0f);
    }
    /** The pixel of a lens-sized image at a fraction of the ring and a radius share. */
    static juce::uint32 at (const juce::Image& image, double fraction, float share)
    {
        // Share 1 is half the image's width. The fraction runs clockwise from twelve o'clock,
        // hence the sine for x and the negative cosine for y, which grows downwards: fraction 0.25
        // at share 0.95 lies 0.95 of the radius to the right of the centre, at three o'clock.
        const float r = (float)image.getWidth () / 2.0f * share;
        const double a = fraction * juce::MathConstants<double>::twoPi;
        const float x = (float)image.getWidth () / 2.0f + r * (float)std::sin (a);
        const float y = (float)image.getHeight () / 2.0f - r * (float)std::cos (a);
        return image.getPixelAt ((int)x, (int)y).getARGB ();
    }
};

TEST_F (RangeViews, TheNextRangeIsABandAlongTheRimClockwiseFromBeginToEnd)
{
    struct Case
    {
        double begin, length;
        std::vector<double> inside, outside;
    };
    const Case cases[] = {
        {0.25, 0.5, {0.3, 0.5, 0.7}, {0.0, 0.2, 0.8, 0.95}},   // the lower half
        {0.75, 0.5, {0.8, 0.0, 0.2}, {0.3, 0.5, 0.7}},         // over the top
        {0.3, 1.0, {0.0, 0.25, 0.5, 0.75}, {}},                // equal ends: the whole ring
        {0.3, 0.99999, {0.0, 0.25, 0.5, 0.75}, {}},            // so close: still the whole ring
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << c.begin << " + " << c.length);
        // The end follows from begin and length round the ring: 0.75 + 0.5 ends at 0.25, so the
        // band passes twelve o'clock, and 0.3 + 0.99999 ends at 0.29999, a hair before the begin.
        setNextRange (0, c.begin, c.length);
        const auto image = snapshot (*editor->loopRange);
        for (auto f : c.inside)
            EXPECT_EQ (at (image, f, 0.95f), rangeBand) << f;
        // Just outside the band the image must be untouched, not merely of another colour.
        for (auto f : c.outside)
            EXPECT_EQ (at (image, f, 0.95f), 0u) << f;
        // The band is a tenth of the radius wide.
        EXPECT_EQ (at (image, c.inside.front (), 0.85f), 0u);
    }
}

TEST_F (RangeViews, TheBeginMarkerTicksOnlyARangeOfExactlyTheWholeSample)
{
    struct Case
    {
        double begin, length;
        bool tick;
    };
    const Case cases[] = {
        {0.25, 1.0, true},      // end derived as exactly the begin
        {0.0, 1.0, true},
        {0.25, 0.5, false},
        {0.25, 0.99999, false}, // a whole ring, but not exactly equal values
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << c.begin << " + " << c.length);
        setNextRange (0, c.begin, c.length);
        // The marker is drawn alone, so neither the range band nor the other marker can colour the
        // pixels read here.
        const auto image = snapshot (*editor->beginMarker);
        // The tick runs along the radius at the begin, from the rim inwards.
        EXPECT_EQ (at (image, c.begin, 0.99f) == black, c.tick);
        // The handle lies just clockwise of the begin, the end's just counter-clockwise.
        EXPECT_EQ (at (image, c.begin + 0.0075, 0.95f), markAccent);
        // The end is read back from the loop instead of being added up here. For begin 0.25 and
        // length 0.5 it is 0.75, so the handle is looked for at 0.7425, while the begin's is at
        // 0.2575.
        EXPECT_EQ (at (snapshot (*editor->endMarker), number (0, "nextEndLoop") - 0.0075, 0.95f), markAccent);
    }
}

TEST_F (RangeViews, TheRangeInEffectDarkensTheRestOfTheSample)
{
    struct Case
    {
        double begin, end;
        std::vector<double> dark, clear;
    };
    // Equal ends such as 0.4 and 0.4 count as the whole sample, just as 0 and 1 do, so nothing is
    // darkened for either.
    const Case cases[] = {
        {0.25, 0.5, {0.55, 0.75, 0.0, 0.2}, {0.3, 0.45}}, // from six o'clock round to three
        {0.0, 1.0, {}, {0.0, 0.3, 0.6, 0.9}},
        {0.4, 0.4, {}, {0.0, 0.3, 0.6, 0.9}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << c.begin << " to " << c.end);
        set (0, "beginLoopFraction", c.begin);
        set (0, "endLoopFraction", c.end);
        // Lets the changes queued for the message thread reach the view before its picture is
        // taken.
        pumpMessagesFor (30);
        // Read at half the radius, well inside the band along the rim, so that only the darkened
        // sector can colour the pixel.
        const auto image = snapshot (*editor->loopRange);
        for (auto f : c.dark)
            EXPECT_EQ (at (image, f, 0.5f), outsidePie) << f;
        for (auto f : c.clear)
            EXPECT_EQ (at (image, f, 0.5f), 0u) << f;
    }
}

TEST_F (RangeViews, SnapMarksAlternateLongAndShortAndTheFinestGridDrawsNone)
{
    auto pixel = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB (); };
    const int w = editor->snapMarks->getWidth (), c = w / 2;
    const float m = (float)w;

    setSnapGrid (0, 4); // {0, 0.25, 0.5, 0.75, 1}
    auto image = snapshot (*editor->snapMarks);
    // Two distances from the centre: at 0.44 of the width only the long marks are met, at 0.47
    // both kinds. With a width of 549 the centre is 274 and the distances round to 242 and 258, so
    // the pixels lie 32 and 16 in from the edge; w - 1 - x gives the mirrored pixel on the other
    // side.
    const int longOnly = c - juce::roundToInt (0.44f * m), both = c - juce::roundToInt (0.47f * m);
    EXPECT_EQ (pixel (image, c - 1, longOnly), longMark);  // index 0 at the top: long
    EXPECT_EQ (pixel (image, c - 1, both), longMark);
    EXPECT_EQ (pixel (image, w - 1 - both, c - 1), shortMark); // index 1 at three o'clock: short
    EXPECT_EQ (pixel (image, w - 1 - longOnly, c - 1), 0u);
    EXPECT_EQ (pixel (image, c - 1, w - 1 - longOnly), longMark); // index 2 at six: long

    setSnapGrid (0, 1024); // 1025 positions: the finest grid, no marks
    image = snapshot (*editor->snapMarks);
    EXPECT_TRUE (image.isValid ());
    for (auto f : {0.0, 0.3, 0.6})
        EXPECT_EQ (at (image, f, 0.97f), 0u) << f;

    // 1024 positions: marked, the long ones (1.2 pixels apart) nearly closing into a grey band.
    auto* list = param (0, "loopSnapTimes")->getValueList ();
    // One entry fewer than the finest grid: 1025 positions draw no marks, 1024 still do, so the
    // two halves of this test pin the limit from both sides.
    list->remove (list->size () - 1);
    ASSERT_EQ (list->size (), 1024);
    // The entry was taken out of the list itself, so the test announces the change on the
    // parameter and then lets the message queue run.
    param (0, "loopSnapTimes")->notifyListeners (false);
    pumpMessagesFor (30);
    image = snapshot (*editor->snapMarks);
    // The radius share is 0.44 / 0.5 = 0.88 because at() measures in half widths, while the marks
    // are laid out in whole ones. Only long marks reach that far in, hence the comparison with
    // their grey.
    for (auto f : {0.1, 0.4, 0.7})
    {
        // Partly covered pixels come back from premultiplied storage a little off the colour.
        const auto p = juce::Colour (at (image, f, 0.44f / 0.5f));
        const auto grey = juce::Colour (longMark);
        EXPECT_NEAR (p.getRed (), grey.getRed (), 4) << f;
        EXPECT_NEAR (p.getGreen (), grey.getGreen (), 4) << f;
        EXPECT_NEAR (p.getBlue (), grey.getBlue (), 4) << f;
        // The colour does not tell how much of the pixel is covered, so the alpha has to be more
        // than about a quarter as well.
        EXPECT_GT (p.getAlpha (), 0x40) << f;
    }
}

/** Records what reaches it from a child. */
class RecordingParent : public juce::Component
{
public:
    void mouseMove (const juce::MouseEvent& e) override { record ("move", e); }
    void mouseEnter (const juce::MouseEvent& e) override { record ("enter", e); }
    void mouseExit (const juce::MouseEvent& e) override { record ("exit", e); }
    void mouseDown (const juce::MouseEvent& e) override { record ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { record ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { record ("up", e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override { record ("wheel", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { record ("double", e); }

    void record (const char* kind, const juce::MouseEvent& e)
    {
        kinds.add (kind);
        // A MouseEvent can be copied but not assigned, so the optional is rebuilt with each event.
        // The copy is still there after the handler has returned.
        last.emplace (e);
    }
    juce::StringArray kinds;
    std::optional<juce::MouseEvent> last;
};

TEST (RangeMarkerForwarding, EveryMouseEventReachesTheParentAtTheSameScreenPointWithClickCountZero)
{
    RecordingParent parent;
    parent.setBounds (0, 0, 200, 200);
    LoopRangeMarker marker (true, nullptr);
    parent.addAndMakeVisible (marker);
    // The marker's position is what forwarded points have to gain: (12, 7.5) becomes (42, 47.5) in
    // the parent, and the mouse-down point (10, 5) becomes (40, 45).
    marker.setBounds (30, 40, 100, 100);

    using Handler = void (LoopRangeMarker::*) (const juce::MouseEvent&);
    const std::pair<const char*, Handler> handlers[] = {
        {"move", &LoopRangeMarker::mouseMove}, {"enter", &LoopRangeMarker::mouseEnter},
        {"exit", &LoopRangeMarker::mouseExit}, {"down", &LoopRangeMarker::mouseDown},
        {"drag", &LoopRangeMarker::mouseDrag}, {"up", &LoopRangeMarker::mouseUp}};
    const auto time = juce::Time (1234567);
    for (const auto& [kind, handler] : handlers)
    {
        SCOPED_TRACE (kind);
        // Goes in with two clicks and the dragged flag set, so that the zero clicks and the
        // cleared flag expected at the parent can only come from the forwarding. Modifiers,
        // pressure and time have to pass unchanged.
        const juce::MouseEvent e (juce::Desktop::getInstance ().getMainMouseSource (), {12.0f, 7.5f},
                                  juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier,
                                  0.5f, 0.25f, 0.0f, 0.0f, 0.0f, &marker, &marker, time,
                                  {10.0f, 5.0f}, time, 2, true);
        (marker.*handler) (e);
        ASSERT_EQ (parent.kinds.size (), 1);
        EXPECT_EQ (parent.kinds[0], kind);
        const auto& out = *parent.last;
        EXPECT_EQ (out.position, juce::Point<float> (42.0f, 47.5f));
        EXPECT_EQ (out.mouseDownPosition, juce::Point<float> (40.0f, 45.0f));
        EXPECT_EQ (out.eventComponent, &parent);
        EXPECT_EQ (out.originalComponent, &parent);
        EXPECT_EQ (out.getNumberOfClicks (), 0);
        EXPECT_FALSE (out.mouseWasDraggedSinceMouseDown ());
        EXPECT_TRUE (out.mods.isShiftDown ());
        EXPECT_FLOAT_EQ (out.pressure, 0.5f);
        EXPECT_EQ (out.eventTime, time);
        // Emptied so that the next handler again has to produce exactly one event.
        parent.kinds.clear ();
    }
}

TEST (WavelensInput, WheelAndDoubleClickStayWithTheLens)
{
    RecordingParent parent;
    parent.setBounds (0, 0, 400, 400);
    WavelensComponent editor;
    parent.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 400, 400);
    const auto now = juce::Time::getCurrentTime ();
    const juce::MouseEvent e (juce::Desktop::getInstance ().getMainMouseSource (), {200.0f, 200.0f},
                              {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &editor, &editor, now,
                              {200.0f, 200.0f}, now, 2, false);
    editor.mouseWheelMove (e, juce::MouseWheelDetails{0.0f, 1.0f, false, false, false});
    editor.mouseDoubleClick (e);
    editor.mouseMove (e);
    EXPECT_TRUE (parent.kinds.isEmpty ()) << parent.kinds.joinIntoString (" ");

    // A plain component passes the wheel on: the recording parent does hear it.
    juce::Component plain;
    parent.addAndMakeVisible (plain);
    plain.mouseWheelMove (e, juce::MouseWheelDetails{0.0f, 1.0f, false, false, false});
    // Without this counter-check, the empty record above could also mean that the parent hears
    // nothing at all.
    EXPECT_EQ (parent.kinds, juce::StringArray ({"wheel"}));
}

TEST_F (RangeViews, TheLensAcceptsPointsWithinNearlyHalfItsSize)
{
    // 549 × 549: centre 274, 0.49 m = 269.01; the distance is truncated.
    struct Case
    {
        int dx, dy;
        bool inside;
    };
    // The diagonal rows tell a disc from a square: (190, 190) is 268.7 from the centre and inside,
    // (191, 191) is 270.1 away and outside, though both offsets are far below 269.
    const Case cases[] = {{0, 0, true},    {269, 0, true},    {0, -269, true}, {270, 0, false},
                          {-270, 0, false}, {190, 190, true}, {191, 191, false}, {269, 1, true}};
    for (const auto& c : cases)
        EXPECT_EQ (editor->hitTest (274 + c.dx, 274 + c.dy), c.inside) << c.dx << ", " << c.dy;
}

TEST_F (RangeViews, TheTriggerSwitchTogglesLoopingOfTheEditedLoopOnlyAndItsCornersFallThrough)
{
    // Loops 2 and 5 are both selected and 5 is the edited one, so a switch that wrote to the whole
    // selection would show up on loop 2.
    view->selectLoop (2);
    view->addLoopToSelection (5, true, false, true);
    editLoopNumber (5);
    const bool before5 = flag (5, "loopingEnabled"), before2 = flag (2, "loopingEnabled");
    auto* button = editor->triggerSwitchButton;
    // The button's bounds are relative to its parent, so the centre, and the corner below, are
    // points in the editor and not in the button.
    const auto centre = button->getBounds ().toFloat ().getCentre ();

    press (centre);
    release (centre);
    pumpMessagesFor (30);
    EXPECT_NE (flag (5, "loopingEnabled"), before5);
    EXPECT_EQ (flag (2, "loopingEnabled"), before2);

    // The inner disc shows the state: orange while looping, black in single mode.
    const auto inner = snapshot (*button).getPixelAt (button->getWidth () / 2, button->getHeight () / 2).getARGB ();
    EXPECT_EQ (inner, flag (5, "loopingEnabled") ? markAccent : black);

    const auto corner = button->getPosition ().toFloat () + juce::Point<float> (0.5f, 0.5f);
    EXPECT_NE (editor->getComponentAt (corner.roundToInt ()), button);
    press (corner);
    release (corner);
    pumpMessagesFor (30);
    // Still the state that the first press left: the press on the corner did not toggle it back.
    EXPECT_NE (flag (5, "loopingEnabled"), before5);

    press (centre);
    release (centre);
    pumpMessagesFor (30);
    EXPECT_EQ (flag (5, "loopingEnabled"), before5);
}

TEST_F (RangeViews, TheCursorFollowsThePositionOfWhicheverLoopIsEdited)
{
    // A fatal assertion in a helper leaves only the helper; the wrapper ends this test too, so it
    // does not go on without a loaded loop.
    ASSERT_NO_FATAL_FAILURE (loadLoops ({0}));
    AudioCallbackThread audio (*engine->getAudioSource (), SonivoEngine::outputChannels);
    view->selectLoop (0);
    engine->getControllable ()->findParameter ("master.triggerPlayMode")->getValue ()->setAsBool (true);
    pumpMessagesFor (30);
    // Lets the audio thread render some blocks after the trigger, so that the loop's position has
    // something to report.
    audio.waitForBlocks (20);
    auto* cursor = editor->cursor;
    ASSERT_NE (cursor->currentTimeParameter, nullptr);
    // The angle is polled for up to three seconds while messages are pumped, as the cursor learns
    // the position on the message thread some time after the audio has moved.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return cursor->targetAngle > 0.05f; }, 3000));

    // It reads the edited loop's own timeline.
    const auto reads = [&] (int loop)
    {
        // Compares the value objects, not the numbers in them: two loops that both stand at the
        // start would look alike by number.
        return cursor->currentTimeParameter->getValue ()
               == engine->getLoop (loop)->getLoopTimeline ().getPositionParameter ()->getValue ();
    };
    editLoopNumber (1); // not playing: its position stays at the start
    EXPECT_TRUE (reads (1));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return cursor->targetAngle == 0.0f; }, 3000));
    editLoopNumber (0);
    EXPECT_TRUE (reads (0));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return cursor->targetAngle > 0.05f; }, 3000));
}

TEST_F (RangeViews, TheEditorAndItsViewsLeaveEveryListenerListWhenDestroyed)
{
    auto* root = engine->getControllable ();
    const char* paths[] = {"editLoop.loopSnapTimes", "editLoop.loopSnapMode", "editLoop.globalReverse",
                           "editLoop.reverse.snapTimes", "editLoop.rendering", "editLoop.nextBeginLoop",
                           "editLoop.nextEndLoop", "editLoop.beginLoopFraction",
                           "editLoop.endLoopFraction", "editLoop.loopingEnabled", "editLoop.currentTime"};
    // Counted references keep the parameters reachable for the checks after the editor has gone. A
    // path that is not found ends the test, so watched[i] and paths[i] stay in step.
    juce::ReferenceCountedArray<tvnControllableAPI::Parameter> watched;
    for (auto* path : paths)
    {
        auto* p = root->findParameter (path);
        ASSERT_NE (p, nullptr) << path;
        EXPECT_TRUE (p->hasListeners ()) << path;
        watched.add (p);
    }
    // Reached through the editor, so it has to be fetched while the editor still exists; the
    // counted reference then outlives it.
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> snapMode (editor->activeSnapMode.def);
    EXPECT_TRUE (snapMode->hasListeners ());

    // The connector's records stay: the views must not rely on it to leave.
    main->wavelensScreen->setEditor (nullptr, {});
    // The screen has just given up the editor, so the fixture's own pointer to it must not be used
    // any more.
    editor = nullptr;
    for (int i = 0; i < watched.size (); ++i)
        EXPECT_FALSE (watched[i]->hasListeners ()) << paths[i];
    // The key area and its snap selector's binding, and the browser's slice-grid selector,
    // still listen to "activeSnapMode" (the area leaves with the main view, the bindings with
    // their connectors and the browser screen); once they have gone, nobody.
    snapMode->removeListener (main->keyAssignmentArea.get (), false);
    main->keyAssignmentArea->activeSnapModeParameter = nullptr;
    connector->disconnectAll ();
    main->setBrowserScreen (std::make_unique<juce::Component> ());
    EXPECT_FALSE (snapMode->hasListeners ());

    // Changes after destruction reach nobody.
    setNextRange (0, 0.4, 0.3);
    set (0, "loopingEnabled", 0.0);
    setSnapGrid (0, 8);
    snapMode->getValue ()->setFromString ("1/8");
    editLoopNumber (3);
    // Notices are delivered on the message thread, so a listener left behind would be called here
    // and not at the writes above.
    pumpMessagesFor (50);
}
} // namespace
