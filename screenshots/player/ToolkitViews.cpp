/*
 * Builds three self-contained sheets that show toolkit widgets, drawing functions and a progress
 * bar without a player instance. The widget sheet names its sections in markup and then attaches
 * components to them by path; the drawing sheet prepares its slice, reversal and waveform data
 * once and paints from it at fixed coordinates; the progress view binds a bar to a parameter it
 * owns. Their destructors, where written out, undo links between members while those members still
 * exist. The sheets are returned without a size, which the caller has to set.
 */
#include "screenshots/player/ToolkitViews.h"

#include "controllable/handle/ParamDefHandles.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/toolkit/ColoredBox.h"
#include "ui/foundation/toolkit/LayoutRoot.h"
#include "ui/foundation/toolkit/MultiStateButton.h"
#include "ui/foundation/toolkit/TabManager.h"
#include "ui/player/JobQueueProgressBar.h"

#include <cmath>

namespace sonivo::screenshots
{
namespace
{
/** A state drawn as a rounded box with a label in its colour. */
struct LabelledState : public tarvon::MultiStateButton::State
{
    LabelledState (juce::String t, juce::Colour c) : text (std::move (t)), colour (c) {}
    void paint (juce::Graphics& g, bool, bool, juce::Rectangle<float> bounds) override
    {
        g.setColour (colour);
        g.fillRoundedRectangle (bounds.reduced (2.0f), 6.0f);
        g.setColour (juce::Colours::white);
        g.setFont (16.0f);
        g.drawText (text, bounds, juce::Justification::centred);
    }
    // The animation answers are constant, an interval of 0 and a progress of 1, and the enter and
    // leave hooks do nothing, so a state looks the same however it was reached.
    int getAnimationInterval () override { return 0; }
    float getAnimationProgress () override { return 1.0f; }
    void finishAnimation () override {}
    void stateEntered () override {}
    void stateLeft () override {}
    juce::String text;
    juce::Colour colour;
};

/** Coloured boxes, three multi-state buttons (one per state) and a tab manager with two tabs,
    all placed by a layout root. */
struct ToolkitSheet : public juce::Component
{
    ToolkitSheet () : root (this), tabs (123)
    {
        // The markup has to be applied first, since the lookups below find their sections by the
        // names it gives. Paths such as BOXES/B1 are relative to SHEET.
        root.getContentRoot ()->applyMarkup (
            "SHEET relativeSize=1 arrange=vertical padding=10 childSpacerSize=10 {"
            "BOXES arrange=horizontal height=80 childSpacerSize=10 {B1, B2, B3, B4},"
            "BUTTONS arrange=horizontal height=60 childSpacerSize=10 {S0, S1, S2},"
            "TABBUTTONS arrange=horizontal height=30 childSpacerSize=10 {T0 width=120, T1 "
            "width=120},"
            "TABCONTENT}",
            {});
        auto* contentRoot = root.getContentRoot ()->getSection ("SHEET");
        // Colours are written as alpha, red, green, blue. The fourth is the third's blue with
        // alpha 0x80, about half transparent.
        const juce::uint32 colours[] = {0xffff5c00, 0xffb64100, 0xff2a7fff, 0x802a7fff};
        // Boxes are named from B1, hence i + 1; the buttons and tabs below are named from 0.
        for (int i = 0; i < 4; ++i)
            contentRoot->getSection ("BOXES/B" + juce::String (i + 1))
                ->attachComponent (new tarvon::ColoredBox (juce::Colour (colours[i])), true);

        for (int i = 0; i < 3; ++i)
        {
            // States are numbered in the order they are added, so setState (i) shows Off on S0,
            // Armed on S1 and On on S2. The buttons share no state objects: a new set of three is
            // made for each.
            auto* button = new tarvon::MultiStateButton ();
            button->addState (new LabelledState ("Off", juce::Colour (0xff404040)));
            button->addState (new LabelledState ("Armed", juce::Colour (0xffb64100)));
            button->addState (new LabelledState ("On", juce::Colour (0xffff5c00)));
            button->setState (i, true);
            contentRoot->getSection ("BUTTONS/S" + juce::String (i))
                ->attachComponent (button, true);
        }

        firstTab.setColour (juce::Label::backgroundColourId, juce::Colour (0xff1e3a5f));
        firstTab.setText ("First tab's content", juce::dontSendNotification);
        secondTab.setText ("Second tab's content", juce::dontSendNotification);
        // The labels are members passed by address, so they have to outlive their use by the tab
        // manager. The order of these two calls decides which entry of tabs.tabs the loop below
        // reaches as 0 and 1.
        tabs.addTab (&firstTab);
        tabs.addTab (&secondTab);
        for (int i = 0; i < 2; ++i)
        {
            tabs.tabs[i]->button->setButtonText (i == 0 ? "First" : "Second");
            // The flag is false here and for the content component because the tab manager keeps
            // holding both; the boxes and buttons above, made with a bare new, pass true.
            contentRoot->getSection ("TABBUTTONS/T" + juce::String (i))
                ->attachComponent (tabs.tabs[i]->button.get (), false);
        }
        contentRoot->getSection ("TABCONTENT")
            ->attachComponent (tabs.contentComponent.get (), false);
    }

    // A destructor's body runs before the members are destroyed, so the layout root gives up its
    // host while the labels, the tabs and the sheet itself are still whole.
    ~ToolkitSheet () override { root.setHostComponent (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202020)); }

    // Members are destroyed in reverse order: the tab manager goes before the labels it was given,
    // and the layout root goes last.
    tarvon::Layout::LayoutRoot root;
    juce::Label firstTab, secondTab;
    tarvon::TabManager tabs;
};

/** A decaying sine's overview: 512 (minimum, maximum) pairs forwards, then backwards. */
juce::Array<float> decayingSineOverview ()
{
    // With 512 pairs of 64 samples the overview spans 32768 samples, about 0.74 s at 44.1 kHz, by
    // which time the envelope exp (-4t) has fallen to about 0.05.
    constexpr int pairs = waveformOverviewPairs;
    constexpr int samplesPerPair = 64;
    std::vector<float> peaks (pairs);
    for (int k = 0; k < pairs; ++k)
    {
        float peak = 0.0f;
        for (int s = 0; s < samplesPerPair; ++s)
        {
            // Time runs on across pairs: pair 1 starts at sample 64, about 1.45 ms. A 110 Hz cycle
            // is about 401 samples, or just over six pairs, so the peaks ripple with the wave as
            // well as decay.
            const double t = (k * samplesPerPair + s) / 44100.0;
            peak = std::max (
                peak,
                (float)std::abs (std::exp (-4.0 * t) *
                                 std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)));
        }
        peaks[(size_t)k] = peak;
    }
    juce::Array<float> overview;
    for (int half = 0; half < 2; ++half)
        for (int k = 0; k < pairs; ++k)
        {
            // The second half reads the peaks from the end, starting with the last one, so the
            // level rises again. With two floats per pair, 512 pairs give 2048 values.
            const float peak = peaks[(size_t)(half == 0 ? k : pairs - 1 - k)];
            overview.add (-peak);
            overview.add (peak);
        }
    return overview;
}

/** Ring markers, the circular waveform of a decaying sine with its third slice reversed, and
    keyboards of 12 and 72 keys. */
struct DrawingSheet : public juce::Component
{
    DrawingSheet () : slices ("slices"), reversals ("reversals"), overview (decayingSineOverview ())
    {
        // Five positions bound four slices, so this list needs one entry more than the flags
        // below. The flag at index 2 belongs to the slice from 0.5 to 0.75.
        for (double p : {0.0, 0.25, 0.5, 0.75, 1.0})
            slices.def->getValueList ()->addDouble (p);
        for (bool r : {false, false, true, false})
            reversals.def->getValueList ()->addBool (r);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff202020));
        const juce::Colour orange (0xffff5c00);
        // The two flags run through their four combinations, with the markers 80 apart.
        fillRingMarker (g, orange, false, false, {60.0f, 60.0f}, 30.0f);
        fillRingMarker (g, orange, true, false, {140.0f, 60.0f}, 30.0f);
        fillRingMarker (g, orange, false, true, {220.0f, 60.0f}, 30.0f);
        fillRingMarker (g, orange, true, true, {300.0f, 60.0f}, 30.0f);

        const float radius = 0.4f * 220.0f;
        juce::Path outer, inner;
        createCircularWaveformPath (true, outer, overview, slices.def, reversals.def, false, 540.0f,
                                    120.0f, radius);
        createCircularWaveformPath (false, inner, overview, slices.def, reversals.def, false,
                                    540.0f, 120.0f, radius);
        // The ring is the outer shape with the inner one painted over it, so the outer fill must
        // come first and the inner colour must match the background filled above.
        g.setColour (orange);
        g.fillPath (outer);
        g.setColour (juce::Colour (0xff202020));
        g.fillPath (inner);

        drawKeyboard (g, 0, 12, {20.0f, 240.0f, 139.0f, 60.0f});
        drawKeyboard (g, 0, 72, {20.0f, 320.0f, 700.0f, 60.0f});
    }

    static void drawKeyboard (juce::Graphics& g, int firstNote, int numKeys,
                              juce::Rectangle<float> area)
    {
        juce::Array<juce::Rectangle<float>> keys;
        computeKeyboardKeyBounds (keys, firstNote, numKeys, area);
        for (int pass = 0; pass < 2; ++pass) // white keys first, black keys on top
            for (int i = 0; i < keys.size (); ++i)
            {
                // A key counts as black when it is shorter than the area: in an area 60 high, a
                // key of height 60 is white. This relies on white keys getting exactly the full
                // height.
                const bool black = keys[i].getHeight () < area.getHeight ();
                // Pass 0 skips the black keys and pass 1 the white ones; in a single pass a white
                // key could cover part of the black key before it.
                if (black != (pass == 1))
                    continue;
                g.setColour (black ? juce::Colour (0xff101010) : juce::Colour (0xffe0e0e0));
                g.fillRect (keys[i]);
            }
    }

    tvnControllableHandle::FloatParamDefHandle slices;
    tvnControllableHandle::BoolParamDefHandle reversals;
    juce::Array<float> overview;
};

/** The progress bar at 3 of 10 over its own parameter. */
struct ProgressBarView : public juce::Component
{
    ProgressBarView ()
        : progress ("jobQueueProgress"),
          connector (new tvnControllableToolbox::ControllableComponentConnector ())
    {
        // The maximum is set before the value, so 3 is written when the limit of 10 already holds,
        // and both are in place before the bar connects.
        progress.maximum.set (10);
        progress.value.set (3);
        addAndMakeVisible (bar);
        bar.connect (*connector, progress.def);
    }
    // Disconnects while the bar and its parameter both still exist; the members are destroyed only
    // after this body.
    ~ProgressBarView () override { connector->disconnectAll (); }
    // Leaves 10 free at the sides and 4 above and below: a view of 200 x 30 gives a bar of 180 x
    // 22.
    void resized () override { bar.setBounds (getLocalBounds ().reduced (10, 4)); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202020)); }

    tvnControllableHandle::IntParamDefHandle progress;
    tvnControllableToolbox::ControllableComponentConnector::Ptr connector;
    JobQueueProgressBar bar;
};
} // namespace

std::unique_ptr<juce::Component> createToolkitSheet ()
{
    return std::make_unique<ToolkitSheet> ();
}
// The drawing uses fixed coordinates and does not scale. The long keyboard ends at x 720 and y
// 380, so a smaller sheet cuts it off.
std::unique_ptr<juce::Component> createDrawingSheet ()
{
    return std::make_unique<DrawingSheet> ();
}
std::unique_ptr<juce::Component> createJobQueueProgressBarView ()
{
    return std::make_unique<ProgressBarView> ();
}
} // namespace sonivo::screenshots
