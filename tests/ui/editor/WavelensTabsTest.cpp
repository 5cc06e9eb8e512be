/*
 * Presses the tabs around the lens, reads back which editor, mode and colours result, and compares
 * them with literal tables. The fixture looks a tab up by its caption and calls its mouse handlers
 * directly; the shown editor, the active tabs and the painted fill are then read separately, so
 * state and picture are checked against each other. Rows of one table share the editor's state, so
 * a loop either clears it first or relies on the order of its rows. Two tests select loops 3 and 5
 * with 5 edited, to tell a write to the whole selection from one to the edited loop alone.
 */
#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/editor/WavelensTestSupport.h"
#include "ui/editor/LookingGlassLayer.h"
#include "ui/editor/SliceModeEditor.h"
#include "ui/editor/WavelensTab.h"
#include "ui/editor/XyModeEditor.h"
#include "ui/player/SonivoMainComponent.h"

#include <gtest/gtest.h>

#include <cmath>

using sonivo::test::editorMouseAt;

namespace
{
/** The main view's Wavelens editor with its tabs, over a player instance. */
class TabRing : public sonivo::test::WavelensFixture
{
protected:
    WavelensTab* tab (const juce::String& caption)
    {
        for (auto* c : editor->tabs)
            if (auto* t = dynamic_cast<WavelensTab*> (c); t != nullptr && t->getCaption () == caption)
                return t;
        ADD_FAILURE () << "no tab " << caption;
        return nullptr;
    }
    // Press and release fall on the same point, which makes a click and not a drag. The handlers
    // are called directly, so no hit test is asked and the point need not lie on the tab's
    // segment.
    void click (const juce::String& caption)
    {
        auto* t = tab (caption);
        const juce::Point<float> p (1.0f, 1.0f);
        t->mouseDown (editorMouseAt (*t, p, p));
        t->mouseUp (editorMouseAt (*t, p, p));
    }
    /** "xy <X path>", "slice <path>" or "none": what the editor shows. */
    juce::String shown ()
    {
        auto* c = WavelensTab::shownEditor (*editor);
        if (auto* xy = dynamic_cast<XyModeEditor*> (c))
            return "xy " + xy->getXAxis ().path;
        if (auto* slice = dynamic_cast<SliceModeEditor*> (c))
            return "slice " + slice->getPath ();
        return "none";
    }
    juce::StringArray activeTabs ()
    {
        juce::StringArray out;
        // Captions come out in the order of the tabs, not of the clicks: clicking SEQUENCE alone
        // gives "VOLUME,SEQUENCE".
        for (auto* c : editor->tabs)
            if (auto* t = dynamic_cast<WavelensTab*> (c); t->isActiveTab ())
                out.add (t->getCaption ());
        return out;
    }
    int visibleEditors ()
    {
        int n = 0;
        for (auto* e : editor->xyEditors)
            n += e->isVisible () ? 1 : 0;
        for (auto* e : editor->sliceEditors)
            n += e->isVisible () ? 1 : 0;
        return n;
    }
    /** The tab's own fill just inside its segment's inner edge, on its middle angle. */
    juce::Colour fillOf (WavelensTab& t)
    {
        const auto image = t.createComponentSnapshot (t.getLocalBounds (), false, 1.0f);
        const float r = (float) t.getWidth () / 2.0f;
        // The tab's angle runs clockwise from twelve o'clock in radians, hence sine for x and
        // minus cosine for y. TIME at 4.9087 has a sine of -0.98 and a cosine of 0.195, so its
        // pixel lies far left and a little above the middle.
        const float d = 0.91f * (r - 1.0f);
        return image.getPixelAt (juce::roundToInt (r + d * std::sin (t.getAngle ())),
                                 juce::roundToInt (r - d * std::cos (t.getAngle ())));
    }
    double loopValue (int loop, const char* name) { return param (loop, name)->getValue ()->getAsDouble (); }
};
} // namespace

// Pins the ring's layout, the editors behind each tab and the state before any click. Several tabs
// share an XY editor, such as PITCH and FORMANT, so the ten parameter tabs need only seven of
// them, while each slice editor belongs to a single tab.
TEST_F (TabRing, FifteenTabsWithTheirEditorsInTableOrder)
{
    struct Case
    {
        const char* caption;
        // Radians clockwise from twelve o'clock, not reduced to one turn: PANORAMA's 6.4795 is
        // 0.1964 past a full turn.
        double angle;
        const char* xyPath;
        const char* slicePath;
        const char* tooltip;
    };
    // The stored angles, as the table gives them (the later ones drift from k pi / 16).
    const Case cases[] = {
        {"INTONIX", 4.5160398, "editLoop.intonix.isEnabled", "", ""},
        {"TIME", 4.9087391, "editLoop.resamplingRatio.fine", "editLoop.resamplingRatio", ""},
        {"PITCH", 5.3014383, "editLoop.formantFactor.xyMode", "editLoop.pitchSemitones", ""},
        {"FORMANT", 5.6941376, "editLoop.formantFactor.xyMode", "editLoop.formantFactor", ""},
        {"VOLUME", 6.0868368, "editLoop.balance.xyMode", "editLoop.gain", ""},
        {"PANORAMA", 6.4795361, "editLoop.balance.xyMode", "editLoop.balance", ""},
        {"CUTOFF", 6.8722353, "editLoop.filterFrequency.xyMode", "editLoop.filterFrequency", ""},
        {"RESONANCE", 7.2649345, "editLoop.filterFrequency.xyMode", "editLoop.filterQ", ""},
        {"REVERSE", 7.6576338, "editLoop.globalReverse", "editLoop.reverse", ""},
        {"ENVELOPE", 8.0503330, "editLoop.envelopeAttack", "", ""},
        {"RESET PAR", 8.6393814, "", "", "Reset settings of selected parameter"},
        {"SEQUENCE", 9.0320807, "", "", "Edit selected sample on a per-slice basis"},
        {"WAVELENS", 9.4247799, "", "", "View waveform of selected sample"},
        {"EDIT", 9.8174791, "", "", "Edit selected sample"},
        {"RESET ALL", 10.2101784, "", "", "Reset all changes and restore original loop"},
    };
    ASSERT_EQ (editor->tabs.size (), 15);
    for (int i = 0; i < 15; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.caption);
        auto* t = dynamic_cast<WavelensTab*> (editor->tabs[i]);
        ASSERT_NE (t, nullptr);
        EXPECT_EQ (t->getCaption (), c.caption);
        // The tolerance is finer than the drift: 33 pi / 16 is 6.4795348, about 1.25e-6 from
        // PANORAMA's stored 6.4795361, so recomputed angles would fail here.
        EXPECT_NEAR (t->getAngle (), c.angle, 1e-6);
        EXPECT_EQ (t->isActionTab (), i >= 10);
        EXPECT_EQ (t->getXyEditor () != nullptr ? t->getXyEditor ()->getXAxis ().path : juce::String (), c.xyPath);
        EXPECT_EQ (t->getSliceEditor () != nullptr ? t->getSliceEditor ()->getPath () : juce::String (), c.slicePath);
        EXPECT_EQ (t->getTooltip (), c.tooltip);
        EXPECT_TRUE (t->isVisible ());
        EXPECT_EQ (t->getParentComponent (), editor);
    }
    EXPECT_EQ (editor->xyEditors.size (), 7);
    EXPECT_EQ (editor->sliceEditors.size (), 8);
    EXPECT_EQ (editor->sliceEditorNames.joinIntoString (","),
               "Time FX,Pitch,Formant,Volume,Panorama,Cutoff,Resonance,Reverse");
    // The defaults are the pair of the VOLUME tab. EDIT and SEQUENCE fall back on them when
    // nothing is open, as the click table shows.
    EXPECT_EQ (editor->defaultXyEditor->getXAxis ().path, "editLoop.balance.xyMode");
    EXPECT_EQ (editor->defaultXyEditor->getYAxis ().path, "editLoop.gain.xyMode");
    EXPECT_EQ (editor->defaultSliceEditor->getPath (), "editLoop.gain");
    EXPECT_EQ (visibleEditors (), 0);
    // The editors fill the lens and write through the editor.
    EXPECT_EQ (editor->xyEditors[3]->getBounds (), editor->beginMarker->getBounds ());
    EXPECT_EQ (editor->sliceEditors[3]->getBounds (), editor->beginMarker->getBounds ());
    EXPECT_EQ (editor->xyEditors[3]->getOwner (), editor);
}

TEST_F (TabRing, CaptionsBendAlongTheirSegments)
{
    for (auto* c : editor->tabs)
    {
        auto* t = dynamic_cast<WavelensTab*> (c);
        SCOPED_TRACE (t->getCaption ());
        const auto captionBounds = t->getCaptionPath ().getBounds ();
        ASSERT_FALSE (captionBounds.isEmpty ());
        // Centred on the tab's angle, out in the rim.
        const float r = (float) t->getWidth () / 2.0f;
        const auto centre = captionBounds.getCentre () - juce::Point<float> (r, r);
        // With y pointing down, atan2 (x, -y) gives the angle clockwise from twelve o'clock, the
        // same sense as the tab's angle.
        double a = std::atan2 ((double) centre.x, (double) -centre.y);
        const double expected = std::fmod (t->getAngle () + (t->isActionTab () ? 0.0 : 0.0), juce::MathConstants<double>::twoPi);
        // atan2 answers between -pi and pi, the table does not. INTONIX at 4.516 comes back as
        // about -1.767; the difference of -6.283 is a whole turn, and the remainder brings it to
        // nearly 0.
        double diff = std::remainder (a - expected, juce::MathConstants<double>::twoPi);
        EXPECT_LT (std::abs (diff), 0.03);
        EXPECT_GT (centre.getDistanceFromOrigin (), 0.85f * r);
        EXPECT_LT (centre.getDistanceFromOrigin (), r);
        // The hit area is the segment: its middle hits, the lens centre does not.
        const float d = 0.95f * (r - 1.0f);
        EXPECT_TRUE (t->hitTest (juce::roundToInt (r + d * std::sin (t->getAngle ())), juce::roundToInt (r - d * std::cos (t->getAngle ()))));
        EXPECT_FALSE (t->hitTest ((int) r, (int) r));
    }
}

// Each row is a click sequence from a closed editor outside sequence mode. A click on a tab whose
// editor is already shown closes it, and that goes by editor, not by tab: PITCH then FORMANT
// closes, as both share one XY editor. In sequence mode the same two have separate slice editors,
// so the second click switches.
TEST_F (TabRing, ClickSequencesOpenAndCloseTheEditors)
{
    struct Case
    {
        juce::StringArray clicks;
        const char* shown;
        bool sequence;
        const char* active;
    };
    // INTONIX and ENVELOPE have no slice editor, so opening INTONIX leaves sequence mode, and
    // SEQUENCE does nothing while either is open. Closing by a second click on PITCH keeps
    // sequence mode on, though only WAVELENS then shows as active.
    const Case cases[] = {
        {{"TIME", "TIME"}, "none", false, "WAVELENS"},
        {{"TIME", "PITCH"}, "xy editLoop.formantFactor.xyMode", false, "PITCH,FORMANT,EDIT"},
        {{"PITCH", "FORMANT"}, "none", false, "WAVELENS"},
        {{"SEQUENCE"}, "slice editLoop.gain", true, "VOLUME,SEQUENCE"},
        {{"EDIT"}, "xy editLoop.balance.xyMode", false, "VOLUME,PANORAMA,EDIT"},
        {{"PITCH", "SEQUENCE"}, "slice editLoop.pitchSemitones", true, "PITCH,SEQUENCE"},
        {{"PITCH", "SEQUENCE", "FORMANT"}, "slice editLoop.formantFactor", true, "FORMANT,SEQUENCE"},
        {{"PITCH", "SEQUENCE", "INTONIX"}, "xy editLoop.intonix.isEnabled", false, "INTONIX,EDIT"},
        {{"INTONIX", "SEQUENCE"}, "xy editLoop.intonix.isEnabled", false, "INTONIX,EDIT"},
        {{"ENVELOPE", "SEQUENCE"}, "xy editLoop.envelopeAttack", false, "ENVELOPE,EDIT"},
        {{"SEQUENCE", "PITCH", "PITCH"}, "none", true, "WAVELENS"},
        {{"SEQUENCE", "EDIT"}, "xy editLoop.balance.xyMode", false, "VOLUME,PANORAMA,EDIT"},
        {{"EDIT", "WAVELENS"}, "none", false, "WAVELENS"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clicks.joinIntoString (" "));
        // All rows use the same editor, and one of them ends with sequence mode on, so both the
        // mode and the shown editor are cleared first.
        editor->sequenceMode = false;
        editor->setActiveEditors (nullptr, nullptr);
        for (const auto& caption : c.clicks)
            click (caption);
        EXPECT_EQ (shown (), c.shown);
        EXPECT_EQ (editor->sequenceMode, c.sequence);
        EXPECT_EQ (activeTabs ().joinIntoString (","), c.active);
        const bool open = juce::String (c.shown) != "none";
        EXPECT_EQ (visibleEditors (), open ? 1 : 0);
        EXPECT_EQ (editor->lookingGlassLayer->isVisible (), open);
        // "SEQUENCE" is half transparent and deaf exactly while an editor without slices is open.
        const bool deaf = juce::String (c.shown).contains ("intonix") || juce::String (c.shown).contains ("envelope");
        EXPECT_EQ (tab ("SEQUENCE")->isSelectable (), ! deaf);
        for (auto* t : editor->tabs)
        {
            auto* wt = dynamic_cast<WavelensTab*> (t);
            EXPECT_EQ (fillOf (*wt), juce::Colour (wt->isActiveTab () ? 0xff353838u : 0xff292a2bu)) << wt->getCaption ();
        }
    }
}

// RESET PAR acts on what is shown: the two axes of the open XY editor, or the loop range when
// nothing is open. Values are first moved away on loops 3 and 5, so a reset that reached only the
// edited loop 5 would fail on 3.
TEST_F (TabRing, ResetParameterResetsTheShownEditorOnEverySelectedLoop)
{
    selectLoops ({3, 5}, 5);
    auto* adjusting = engine->getControllable ()->findParameter ("editLoop.adjusting");

    // Nothing open: the loop range of every selected loop becomes the whole sample.
    for (int loop : {3, 5})
    {
        param (loop, "nextBeginLoop")->getValue ()->setAsDouble (0.25);
        param (loop, "nextLoopLength")->getValue ()->setAsDouble (0.5);
    }
    click ("RESET PAR");
    for (int loop : {3, 5})
    {
        SCOPED_TRACE (loop);
        EXPECT_EQ (loopValue (loop, "nextBeginLoop"), 0.0);
        EXPECT_EQ (loopValue (loop, "nextLoopLength"), 1.0);
    }

    struct Case
    {
        const char* tab;
        const char* xName;
        const char* yName;
        bool marks;
    };
    const Case cases[] = {
        {"VOLUME", "balance.xyMode", "gain.xyMode", false},
        {"PITCH", "formantFactor.xyMode", "pitchSemitones.xyMode", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tab);
        editor->sequenceMode = false;
        editor->setActiveEditors (nullptr, nullptr);
        click (c.tab);
        for (int loop : {3, 5})
            for (auto* name : {c.xName, c.yName})
            {
                auto* p = param (loop, name);
                p->getValue ()->setAsDouble (p->getMaximum ()->getAsDouble ());
            }
        // Cleared after the writes above, so that a true value found below comes from the reset.
        for (int loop : {3, 5})
            param (loop, "adjusting")->getValue ()->setAsBool (false);
        click ("RESET PAR");
        for (int loop : {3, 5})
            for (auto* name : {c.xName, c.yName})
            {
                auto* p = param (loop, name);
                EXPECT_EQ (p->getValue ()->getAsDouble (), p->getDefaultValue ()->getAsDouble ()) << loop << " " << name;
            }
        EXPECT_EQ (adjusting->getValue ()->getAsBool (), c.marks);
        EXPECT_EQ (param (3, "adjusting")->getValue ()->getAsBool (), c.marks);
    }

    // In sequence mode: the gain slices of both loops go back to the default.
    click ("SEQUENCE");
    auto* gainSlices = editor->defaultSliceEditor->getSlicesParameter ();
    ASSERT_NE (gainSlices, nullptr);
    for (auto* item : gainSlices->getValueList ()->getItems ())
        item->setAsDouble (0.1);
    click ("RESET PAR");
    for (auto* item : param (3, "gain.slices")->getValueList ()->getItems ())
        EXPECT_EQ (item->getAsDouble (), gainSlices->getDefaultValue ()->getAsDouble ());
}

// The chosen snap mode is handed on to slice editors whose slices still stand as they were; an
// edited sequence keeps the grid it was drawn on. "Off", and a choice made while the Wavelens
// screen is hidden, change no editor.
TEST_F (TabRing, ANewSnapModeReachesOnlyUntouchedSliceEditors)
{
    auto* gain = editor->sliceEditors[3];
    auto* balance = editor->sliceEditors[4];
    auto* cutoff = editor->sliceEditors[5];
    ASSERT_EQ (gain->getPath (), "editLoop.gain");
    ASSERT_NE (balance->getSnapModeParameter (), nullptr);
    auto mode = [] (SliceModeEditor* e) { return e->getSnapModeParameter ()->getValue ()->getAsInt (); };
    auto& active = *editor->activeSnapMode.def->getValue ();

    // A sequence drawn on the gain keeps its grid.
    auto first = gain->getSlicesParameter ()->getValueList ()->getItem (0);
    ASSERT_NE (first, nullptr);
    // Halving plus 0.01 changes the first slice from a full value as well as from zero: 1.0
    // becomes 0.51 and 0.0 becomes 0.01.
    first->setAsDouble (first->getAsDouble () * 0.5 + 0.01);
    const int gainBefore = mode (gain);

    struct Case
    {
        const char* text;
        bool browserOnly;
        int expected; // for the untouched editors; 0: unchanged
    };
    // Order matters: "Off" must find the 16 left by the row before it, and the browser row comes
    // last because the changed layout is not put back.
    const Case cases[] = {{"1/8", false, 8}, {"1/16", false, 16}, {"Off", false, 0}, {"1/4", true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        if (c.browserOnly)
        {
            main->updateScreenLayout (SonivoMainComponent::browserBit, true);
            main->updateScreenLayout (SonivoMainComponent::wavelensBit, false);
        }
        const int balanceBefore = mode (balance);
        active.setFromString (c.text);
        EXPECT_EQ (mode (balance), c.expected != 0 ? c.expected : balanceBefore);
        EXPECT_EQ (mode (cutoff), c.expected != 0 ? c.expected : balanceBefore);
        EXPECT_EQ (mode (gain), gainBefore);
    }
}

TEST_F (TabRing, TheScreenCentresTheEditorAndASidewaysDragOpensTheBrowser)
{
    auto* screen = main->wavelensScreen.get ();
    struct Size
    {
        int w, h;
    };
    for (const auto& s : {Size {600, 600}, Size {800, 500}, Size {333, 777}})
    {
        screen->setSize (s.w, s.h);
        // The side is cut to a whole number and the margins are halved as integers: 800 x 500
        // gives 467.5, so 467, at x 166 and y 16.
        const int side = (int) (0.935f * (float) juce::jmin (s.w, s.h));
        EXPECT_EQ (editor->getBounds (), juce::Rectangle<int> ((s.w - side) / 2, (s.h - side) / 2, side, side));
    }

    main->updateScreenLayout (SonivoMainComponent::browserBit, false);
    ASSERT_FALSE (main->screenFlags[SonivoMainComponent::browserBit]);
    const juce::Point<float> down (5.0f, 5.0f);
    screen->mouseDown (editorMouseAt (*screen, down, down));
    screen->mouseDrag (editorMouseAt (*screen, down + juce::Point<float> (10.0f, 3.0f), down, true));
    // Offsets count from the press, not from the last event. Ten pixels to the left are still too
    // few, and the thirty downwards do not help; the eleventh pixel to the left opens the browser.
    screen->mouseDrag (editorMouseAt (*screen, down + juce::Point<float> (-10.0f, 30.0f), down, true));
    EXPECT_FALSE (main->screenFlags[SonivoMainComponent::browserBit]);
    screen->mouseDrag (editorMouseAt (*screen, down + juce::Point<float> (-11.0f, 0.0f), down, true));
    EXPECT_TRUE (main->screenFlags[SonivoMainComponent::browserBit]);
}

// One drag on the pad must write both axes on loops 3 and 5 and reach the host with both begins
// ahead of the values and both ends after them, X before Y each time.
TEST_F (TabRing, TheVolumeAndPanoramaPadWritesEverySelectedLoopInOneHostGesture)
{
    sonivo::test::EditorHostProcessor processor;
    HostParameterTable::registerHostParameters (processor, *engine->getControllable (), engine->getLoops ().size (),
                                                SonivoEngine::keyNames);
    sonivo::test::HostGestureLog log;
    processor.addListener (&log);
    selectLoops ({3, 5}, 5);
    click ("EDIT");
    auto* pad = editor->defaultXyEditor;
    ASSERT_TRUE (pad->isVisible ());
    pad->createComponentSnapshot (pad->getLocalBounds ()); // painting lays the pad out

    // Three quarters across (panorama), one quarter up (volume).
    const auto area = pad->getPadBounds ();
    const juce::Point<float> from = area.getCentre ();
    // y grows downwards, so a quarter up is subtracted from the bottom edge: on a pad 400 pixels
    // high whose top is 0 this is y = 300.
    const juce::Point<float> to (area.getX () + 0.75f * area.getWidth (), area.getBottom () - 0.25f * area.getHeight ());
    sonivo::test::editorDrag (*pad, from, {to});

    const auto& x = pad->getXAxis ();
    const auto& y = pad->getYAxis ();
    for (int loop : {3, 5})
    {
        SCOPED_TRACE (loop);
        // The value follows the position linearly, so three quarters across is three quarters of
        // the range; the 1% leaves room for positions rounded to pixels.
        EXPECT_NEAR (loopValue (loop, "balance.xyMode"), x.minimum + 0.75 * (x.maximum - x.minimum), 0.01 * (x.maximum - x.minimum));
        EXPECT_NEAR (loopValue (loop, "gain.xyMode"), y.minimum + 0.25 * (y.maximum - y.minimum), 0.01 * (y.maximum - y.minimum));
    }
    EXPECT_EQ (loopValue (4, "gain.xyMode"), param (4, "gain.xyMode")->getDefaultValue ()->getAsDouble ());

    // The edited loop's host parameters: begin X, begin Y, values, end X, end Y.
    auto index = [&] (const char* name)
    {
        auto* handle = param (5, name)->getAutomationHandle ();
        for (int i = 0; i < processor.getNumHostParameters (); ++i)
            if (processor.getHostParameterHandle (i) == handle)
                return juce::String (i);
        return juce::String ("none");
    };
    const auto pan = index ("balance.xyMode"), volume = index ("gain.xyMode");
    // Fatal because the first two and the last two events are indexed below; with fewer than four
    // they would overlap.
    ASSERT_GE (log.events.size (), 4);
    EXPECT_EQ (log.events[0], "begin " + pan);
    EXPECT_EQ (log.events[1], "begin " + volume);
    EXPECT_TRUE (log.events.contains ("value " + pan));
    EXPECT_TRUE (log.events.contains ("value " + volume));
    EXPECT_EQ (log.events[log.events.size () - 2], "end " + pan);
    EXPECT_EQ (log.events[log.events.size () - 1], "end " + volume);
    // The log is destroyed before the processor, being declared after it, so it has to leave the
    // listener list while both exist.
    processor.removeListener (&log);
}
