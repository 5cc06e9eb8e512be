/*
 * Builds and runs the player's main panel: a toolbar, the loops view and a footer, placed by a
 * markup tree whose sections are found by path. The constructor creates the widgets, hands them to
 * their sections and registers for clicks. State then flows back through parameterChanged and
 * changeListenerCallback, which refresh buttons and layout, while the click handlers write to
 * parameters, the selection or the undo manager. The constructor does not set engine, library or
 * undo manager, so the handlers check them before use.
 */
#include "ui/player/KeyAssignmentArea.h"

#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoSampleLibrary.h"
#include "library/schema/VersionString.h"
#include "plugin/actions/LoadSampleFromFileAction.h"
#include "ui/browser/ComboBoxStyle.h"
#include "ui/player/BaseLoopComponent.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/PadComponent.h"
#include "ui/foundation/drawing/ButtonImages.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/Icons.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/drawing/VivaroButtonFrames.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/lookandfeel/ImageButtonStyle.h"
#include "ui/foundation/lookandfeel/MasterGainLabel.h"
#include "ui/foundation/lookandfeel/MasterGainSlider.h"
#include "ui/foundation/toolkit/ColoredBox.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"
#include "ui/foundation/toolkit/DrawableResizeHelperComponent.h"
#include "ui/foundation/toolkit/SliderOverlay.h"

// Braces nest child sections and commas separate siblings. The names are a contract with the path
// lookups in the constructor and the update methods, so a section renamed or moved here needs its
// paths changed there too. TOP and MIDDLE take 0.190421 and 0.701316 of the height, which leaves
// about 0.108 for BOTTOM, which states none.
const char* const KeyAssignmentArea::layoutText =
    "TOP arrange=horizontal relativeHeight=0.190421\n"
    "{LEFT arrange=horizontal\n"
    "{CONTENT arrange=horizontal {OCTAVESELECTOR}, SPACER width=1},\n"
    "RIGHT arrange=horizontal\n"
    "{S1 arrange=horizontal relativeWidth=relativSlotWidth\n"
    "{PLAY {CONTENT}, SPACER width=1, PADKEYSELECTOR, SPACER width=1},\n"
    "S2  arrange=horizontal relativeWidth=<1/3> {VIVARO childSpacerPlacement=beforeAndAfter "
    "relativeWidth=0.75 {CONTENT relativeHeight=0.82}, SPACER width=1, SELECTALLLOOPS "
    "relativeHeight=1, SPACER width=1},\n"
    "S3  arrange=horizontal relativeWidth=relativSlotWidth {LINK relativeHeight=1, SPACER width=1, "
    "SNAP relativeHeight=1, SPACER width=1},\n"
    "S4  arrange=horizontal relativeWidth=relativSlotWidth {CONTENT relativeHeight=1 "
    "arrange=vertical childSpacerPlacement=all\n"
    "{OUTPUTBUS arrange=horizontal relativeSize=[1 1],\n"
    "OUTPUTGAIN arrange=horizontal relativeSize=[0.9 0.85] childSpacerPlacement=inBetween "
    "childSpacerSize=2\n"
    "{GAIN relativeHeight=0.78, CLIPINFO relativeHeight=0.78 relativeWidth=0.1}},\n"
    "SPACER width=1},\n"
    "S5 arrange=horizontal relativeWidth=relativSlotWidth {UNDO {CONTENT}, SPACER width=1, REDO "
    "{CONTENT}, SPACER width=1}}},\n"
    "MIDDLE arrange=horizontal relativeHeight=0.701316\n"
    "{CONTENT},\n"
    "BOTTOM arrange=horizontal\n"
    "{CONTENT arrange=horizontal relativeHeight=0.9 childSpacerPlacement=all childSpacerSize=5\n"
    "{LOGO relativeHeight=0.9,\n"
    "PROGRESSBAR relativeHeight=0.5,\n"
    "INFO}}";

namespace
{
// Component::setLookAndFeel takes no ownership, so the object is also handed to a delete helper
// attached to the component. Callers use the returned pointer for further set-up and must not
// delete it.
template <typename LookAndFeel>
LookAndFeel* giveOwnLookAndFeel (juce::Component& component, LookAndFeel* lookAndFeel)
{
    component.setLookAndFeel (lookAndFeel);
    tarvon::ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach (
        component, lookAndFeel, true, new tarvon::ComponentOwnedLookAndFeelDeleteHelper ());
    return lookAndFeel;
}

/** Keeps an icon button's margin at a fraction of its section's height. */
void addIconInsetCallback (tarvon::Layout::Section& section, float factor)
{
    section.addResizeCallback ([factor] (tarvon::Layout::Section& laidOut) {
        if (dynamic_cast<juce::DrawableButton*> (laidOut.getComponent ()) == nullptr)
            return;
        // Truncated to whole pixels: a factor of 0.23 and a content height of 40 give 9.2, so an
        // inset of 9 on each side.
        const int inset = (int) (factor * (float) laidOut.getContentSize ().getHeight ());
        laidOut.componentInsets = juce::BorderSize<int> (inset);
        // Storing the inset does not move the button by itself, so its bounds are set here as
        // well: the section's bounds less the margin, then less the inset.
        if (auto* c = laidOut.getComponent ())
            c->setBounds (laidOut.componentInsets.subtractedFrom (laidOut.margin.subtractedFrom (laidOut.bounds)));
    });
}

void prepareComboBox (juce::ComboBox& box)
{
    box.setEditableText (false);
    box.setTextWhenNothingSelected ({});
    box.setTextWhenNoChoicesAvailable (" (no choices)");
    ComboBoxStyle::createComboBox (box, juce::Colour (0xffbfbbb0), {},
                                   new ComboBoxStyle::ToUpperCaseModifier ());
    box.setJustificationType (juce::Justification::centredRight);
}

/** The footer mark: the project's own stand-in, the product name as outlines in the bundled
    bold face, moved to the origin. */
juce::Path createFooterLogo ()
{
    juce::Path path;
    createTextPath (path, getMonoBoldFont (30.0f), "SONIVO", {0.0f, 0.0f, 140.0f, 30.0f},
                    juce::Justification::centredLeft);
    const auto box = path.getBounds ();
    path.applyTransform (juce::AffineTransform::translation (-box.getX (), -box.getY ()));
    return path;
}

juce::Image padSymbol ()
{
    // Three squares of 32 pixels with gaps of 16 end at 96 + 32 = 128, exactly the image's width.
    juce::Image image (juce::Image::ARGB, 128, 32, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xffbfbbb0));
    for (int x : {0, 48, 96})
        g.fillRect (x, 0, 32, 32);
    return image;
}

juce::Image keyboardSymbol ()
{
    juce::Image image (juce::Image::ARGB, 284, 144, true);
    juce::RectangleList<int> keys;
    // Four white keys, 56 wide and 76 apart, leave gaps of 20 and end at 228 + 56 = 284, the
    // image's width.
    for (int x : {0, 76, 152, 228})
        keys.add (x, 0, 56, 144);
    // The black keys are holes cut from the upper half, 72 of 144 pixels. The first covers x 38 to
    // 94, so up there the first white key keeps 0 to 38, and the second, after the next hole at
    // 114, keeps 94 to 114.
    for (int x : {38, 114, 190})
        keys.subtract (juce::Rectangle<int> (x, 0, 56, 72));
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xffbfbbb0));
    for (auto r : keys)
        g.fillRect (r);
    return image;
}

// Creates the button and hands it to the section at once, so the returned pointer serves for
// wiring and updates, not for deletion. The section must not be null.
juce::DrawableButton* attachDrawableButton (tarvon::Layout::Section* section, const juce::String& name,
                                            juce::DrawableButton::ButtonStyle style,
                                            const juce::String& tooltip)
{
    auto* button = new juce::DrawableButton (name, style);
    section->attachComponent (button, true);
    button->setTooltip (tooltip);
    return button;
}
} // namespace

//==============================================================================
KeyAssignmentArea::KeyAssignmentArea (PlayerViewServices* services)
{
    auto* contentRoot = layoutRoot.getContentRoot ();
    // Spacers of exactly one pixel between the three bands.
    contentRoot->arranger = std::make_unique<tarvon::Layout::BasicArranger> (
        tarvon::Layout::BasicArranger::vertical, tarvon::Layout::BasicArranger::SpacerSize{1, 1},
        tarvon::Layout::BasicArranger::inBetween);
    // Each slot that uses relativSlotWidth gets one sixth of the row. S1, S3, S4 and S5 make 4/6,
    // and S2 with its own 1/3 fills the row exactly.
    contentRoot->applyMarkup (layoutText, {{"spacerExtend", "1"}, {"relativSlotWidth", "<1/6>"}});

    // With these flags off, the widgets inside do not drive the section's size, so the fractions
    // in the markup can decide it. The slots of RIGHT get the same treatment below.
    for (auto* path : {"*/TOP/LEFT", "*/TOP/RIGHT"})
        if (auto* section = contentRoot->findSection (path))
        {
            section->widthFromChildren = false;
            section->heightFromChildren = false;
        }
    if (auto* right = contentRoot->findSection ("*/TOP/RIGHT"))
        for (auto* slot : right->children)
        {
            slot->widthFromChildren = false;
            slot->heightFromChildren = false;
        }

    auto find = [contentRoot] (const char* path) { return contentRoot->findSection (path); };

    find ("*/TOP/LEFT/CONTENT")->attachComponent (new tarvon::ColoredBox (juce::Colour (0x00000000)), true);
    octaveSelector = new OctaveSelector ();
    find ("*/TOP/LEFT/CONTENT/OCTAVESELECTOR")->attachComponent (octaveSelector, true);
    octaveSelector->setTooltip ("Select displayed octave in pad view");
    // The parameter comes from the selector, but the area keeps its own handle: parameterChanged
    // compares against it, and the destructor leaves its listener list through it.
    selectedViewOctave = octaveSelector->selectedOctave.def;
    selectedViewOctave->addListener (this, false);

    find ("*/TOP/RIGHT/*/PLAY")->attachComponent (new tarvon::ColoredBox (juce::Colour (0xff222324)), true);
    auto* playSection = find ("*/TOP/RIGHT/*/PLAY/CONTENT");
    playButton = attachDrawableButton (playSection, "play", juce::DrawableButton::ImageFitted,
                                       "Play selected loops");
    addIconInsetCallback (*playSection, 0.23f);

    padKeySwitch = new juce::ImageButton ("PadKeyView Switch");
    find ("*/TOP/RIGHT/*/PADKEYSELECTOR")->attachComponent (padKeySwitch, true);
    padKeySwitch->setTooltip ("Switch between keyboard and pad view");

    find ("*/TOP/RIGHT/*/VIVARO")->attachComponent (new tarvon::ColoredBox (juce::Colour (0xff222324)), true);
    // Passed with false because this button is an object held by the area, unlike the widgets made
    // with new, which are passed with true.
    find ("*/TOP/RIGHT/*/VIVARO/CONTENT")->attachComponent (&vivaroButton, false);
    vivaroButton.setTooltip ("Randomly replace samples with samples from same instrument group");
    // A click must not advance the state by itself. The state is set from the library's pool
    // count, and to 2 when a replacement is performed.
    vivaroButton.cycleOnClick = false;
    {
        juce::Array<juce::Image> frames;
        loadVivaroButtonFrames (frames);
        // The order of these calls fixes the indices that setState uses elsewhere: 0 for an empty
        // pool, 1 for a pool with samples, 2 after a replacement. A new state inserted in between
        // would shift them.
        vivaroButton.addState (new DisableState (frames));
        vivaroButton.addState (new EnabledState (frames));
        vivaroButton.addState (new OnState (frames));
    }

    {
        selectAllButton = attachDrawableButton (find ("*/TOP/RIGHT/*/SELECTALLLOOPS"), "ALL",
                                                juce::DrawableButton::ImageOnButtonBackground,
                                                "Select all mapped samples");
        juce::Path text;
        createTextPath (text, getMonoFont (12.0f), "ALL", {0.0f, 0.0f, 60.0f, 30.0f},
                        juce::Justification (9));
        setPathButtonImages (*selectAllButton, text, text, true, juce::Colour (0xffbfbbb0),
                             juce::Colour (0xffbfbbb0), juce::Colour (0xff222324));
    }

    {
        linkButton = attachDrawableButton (find ("*/TOP/RIGHT/*/LINK"), "link",
                                           juce::DrawableButton::ImageFitted,
                                           "Follow MIDI: If active wavelens will display last triggered sample");
        // Both shapes are drawn in a unit square. The unlinked one has a gap from x 0.375 to
        // 0.625, which the scale of 31 turns into 11.625 to 19.375, while the linked one runs
        // through in a single stroke.
        juce::Path unlinked, linked;
        unlinked.startNewSubPath (1.0f, 1.0f);
        unlinked.lineTo (1.0f, 0.5f);
        unlinked.lineTo (0.625f, 0.5f);
        unlinked.startNewSubPath (0.0f, 0.0f);
        unlinked.lineTo (0.0f, 0.5f);
        unlinked.lineTo (0.375f, 0.5f);
        linked.startNewSubPath (1.0f, 1.0f);
        linked.lineTo (1.0f, 0.5f);
        linked.lineTo (0.0f, 0.5f);
        linked.lineTo (0.0f, 0.0f);
        for (auto* p : {&unlinked, &linked})
            p->applyTransform (juce::AffineTransform::scale (31.0f));
        setPathButtonImages (*linkButton, unlinked, linked, false, juce::Colour (0xffbfbbb0),
                             juce::Colour (0xffff5c00), juce::Colour (0xff222324));
        linkButton->setEdgeIndent (0);
    }

    snapCombo = new juce::ComboBox ("snapCombo");
    find ("*/TOP/RIGHT/*/SNAP")->attachComponent (snapCombo, true);
    snapCombo->setTooltip ("Choose snap grid");
    prepareComboBox (*snapCombo);

    find ("*/TOP/RIGHT/S4/*/CONTENT")->attachComponent (new tarvon::ColoredBox (juce::Colour (0xff222324)), true);

    outputBusCombo = new juce::ComboBox ("editLoop.outputBus");
    find ("*/TOP/RIGHT/*/OUTPUTBUS")->attachComponent (outputBusCombo, true);
    outputBusCombo->setTooltip ("Chose output for selected sample");
    prepareComboBox (*outputBusCombo);

    gainLabel = new juce::Label ("MasterGain", {});
    find ("*/TOP/RIGHT/*/OUTPUTGAIN/GAIN")->attachComponent (gainLabel, true);
    gainLabel->setTooltip ("Control master output volume");

    clipButton = new juce::TextButton (juce::String ());
    find ("*/TOP/RIGHT/*/OUTPUTGAIN/CLIPINFO")->attachComponent (clipButton, true);
    clipButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff353838));
    clipButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffbd0d1e));

    for (auto [path, name, tip, undo] : {std::tuple{"*/TOP/RIGHT/*/UNDO", "undo", "Undo", true},
                                         std::tuple{"*/TOP/RIGHT/*/REDO", "redo", "Redo", false}})
    {
        find (path)->attachComponent (new tarvon::ColoredBox (juce::Colour (0xff222324)), true);
        // The joined string is a temporary that lives until the end of this statement, so its raw
        // pointer may be used by the lookup but not kept.
        auto* section = find ((juce::String (path) + "/CONTENT").toRawUTF8 ());
        auto* button = attachDrawableButton (section, name, juce::DrawableButton::ImageFitted, tip);
        juce::Path arrow;
        createUndoRedoArrowPath (arrow, undo);
        setPathButtonImages (*button, arrow, arrow, true, juce::Colour (0xffb9b9a4),
                             juce::Colour (0xffff5c00), juce::Colour (0x00000000));
        addIconInsetCallback (*section, 0.2f);
        (undo ? undoButton : redoButton) = button;
    }

    loopsView = new LoopsViewComponent ();
    find ("*/MIDDLE")->attachComponent (loopsView, true);

    {
        auto* logo = new juce::DrawablePath ();
        logo->setPath (createFooterLogo ());
        logo->setFill (juce::Colour (0xffffffff));
        auto* holder = new DrawableResizeHelperComponent<juce::DrawablePath> (logo);
        holder->setOpaque (false);
        find ("*/BOTTOM/CONTENT/LOGO")->attachComponent (holder, true);
    }

    progressBar = new JobQueueProgressBar ();
    progressBar->setOpaque (false);
    progressBar->setName ("jobQueueProgress");
    find ("*/BOTTOM/CONTENT/PROGRESSBAR")->attachComponent (progressBar, true);

    infoLabel = new juce::Label ("new label", "developed by tarvon");
    find ("*/BOTTOM/CONTENT/INFO")->attachComponent (infoLabel, true);
    infoLabel->setFont (getMonoFontSecondary (juce::Font ().getHeight ()));
    infoLabel->setJustificationType (juce::Justification::centredRight);
    infoLabel->setBorderSize ({0, 0, 0, 0});
    infoLabel->setEditable (false, false, false);
    infoLabel->setColour (juce::Label::textColourId, juce::Colour (0xffb9b9a4));
    infoLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));

    // The slider goes into no layout section; SliderOverlay ties it to gainLabel further down. An
    // interval of 0 in setRange makes its values continuous.
    gainSlider = new juce::Slider ();
    gainSlider->setTooltip ("control the master output volume");
    gainSlider->setRange (0.0, 10.0, 0.0);
    gainSlider->setTextValueSuffix ("dB");
    gainSlider->setColour (juce::Slider::backgroundColourId, juce::Colour (0xff0d0d0d));
    gainSlider->setColour (juce::Slider::trackColourId, juce::Colour (0xff262626));

    {
        // Has to stay off: buttonClicked takes the toggle state as the one before the click and
        // writes its opposite, so a button that flipped itself first would write the old value
        // back.
        playButton->setClickingTogglesState (false);
        juce::Path triangle, pause;
        triangle.addTriangle (0.0f, 0.0f, 50.0f, 25.0f, 0.0f, 50.0f);
        pause.addRectangle (0.0f, 0.0f, 16.5f, 50.0f);
        pause.addRectangle (33.333336f, 0.0f, 16.5f, 50.0f);
        setPathButtonImages (*playButton, triangle, pause, true, juce::Colour (0xffb9b9a4),
                             juce::Colour (0xffff5c00), juce::Colour (0x00000000));
    }

    // JUCE shows the down image for a toggled-on button too, so the keyboard symbol stands for the
    // on state and the pad symbol for off. The empty over image falls back to the normal one, and
    // an alpha threshold of 0 lets clicks on transparent pixels count.
    padKeySwitch->setImages (false, false, true, padSymbol (), 1.0f, juce::Colour (0x00000000),
                             juce::Image (), 1.0f, juce::Colour (0x00000000), keyboardSymbol (), 1.0f,
                             juce::Colour (0x00000000), 0.0f);
    {
        auto* style = giveOwnLookAndFeel (*padKeySwitch, new ImageButtonStyle ());
        style->onColour = style->offColour = juce::Colour (0xff222324);
        style->imageBorder = juce::BorderSize<int> (8, 10, 8, 10);
        style->imagePlacement = juce::RectanglePlacement (0x124);
    }
    giveOwnLookAndFeel (*gainLabel, new MasterGainLabel ());
    gainLabel->setJustificationType (juce::Justification::centredRight);
    // A double click opens the text editor, a single click does not, and losing the focus keeps
    // what was typed.
    gainLabel->setEditable (false, true, false);
    gainLabel->setBorderSize ({1, 3, 1, 3});
    giveOwnLookAndFeel (*gainSlider, new MasterGainSlider ());

    SliderOverlay::attachTo (*gainLabel, gainSlider, juce::Justification::centredLeft, {5, 0});

    // Reads back the text given at construction and puts the version in front of it, so this must
    // run just once: a second run would add the version again.
    infoLabel->setText ("v" + getVersionString () + " | " + infoLabel->getText (),
                        juce::dontSendNotification);

    // Each button in this list has its branch in buttonClicked. linkButton and padKeySwitch get no
    // click listener here.
    for (auto* button : {(juce::Button*) clipButton, (juce::Button*) undoButton, (juce::Button*) redoButton,
                         (juce::Button*) playButton, (juce::Button*) selectAllButton})
        if (button != nullptr)
            button->addListener (this);
    // This button is of another type and reports to the other buttonClicked overload.
    vivaroButton.addListener (this);
    // The call blocks until the menu closes and returns the chosen item's id, or 0 when it is
    // dismissed. Whatever replaces this function has to answer in the same way, since the click
    // handler acts on the result straight away.
    showVivaroMenu = [] (juce::PopupMenu& menu) { return menu.show (); };

    // Without services the setting stays null, which the later uses allow for.
    if (services != nullptr)
        realtimeStretchingSetting = services->findSetting ("enableMasterRealtimeStretching");
    if (realtimeStretchingSetting != nullptr)
        realtimeStretchingSetting->addListener (this, false);
}

KeyAssignmentArea::~KeyAssignmentArea ()
{
    // Whatever may still call this area has to be left here, because a notification after
    // destruction would reach a deleted object. The pointers may be null if the area was never
    // connected.
    if (undoManager != nullptr)
        undoManager->removeChangeListener (this);
    if (library != nullptr)
        library->removeChangeListener (this);
    // This body runs before the members are destroyed, so the view, held by its layout section,
    // still exists here.
    if (loopsView != nullptr)
        loopsView->removeChangeListener (this);
    for (auto* p : {triggerPlayModeParameter.get (), triggerPlayModeAvailableParameter.get (),
                    clippingParameter.get (), doubleSizeParameter.get (), jobQueueProgressParameter.get (),
                    showPadViewSetting.get (), activeSnapModeParameter.get ()})
        if (p != nullptr)
            p->removeListener (this, false);
    vivaroButton.removeListener (this);
    // The settings are shared by every instance and outlive the area.
    if (realtimeStretchingSetting != nullptr)
        realtimeStretchingSetting->removeListener (this, false);
    // Needs no null check, because the constructor has already set and used it.
    selectedViewOctave->removeListener (this, false);
}

namespace
{
// A parameter that is not connected reads as false. For doubleSizeParameter, for example, that
// selects the small layout.
bool readBool (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& p)
{
    return p != nullptr && p->getValue ()->getAsBool ();
}
} // namespace

void KeyAssignmentArea::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter)
{
    auto* p = parameter.get ();
    // Null has to stop here: the fields compared below can be null themselves, so a null parameter
    // would match the first unset one and then be dereferenced.
    if (p == nullptr)
        return;
    if (p == clippingParameter.get ())
    {
        // Latches: only a click on the indicator switches it off.
        if (p->getValue ()->getAsBool () && clipButton != nullptr && ! clipButton->getToggleState ())
            clipButton->setToggleState (true, juce::dontSendNotification);
    }
    else if (p == selectedViewOctave.get ())
    {
        // An octave is 12 loops, so octave 3 gives the pad view, mode 1, an offset of 36.
        if (loopsView != nullptr)
            loopsView->setOffset (1, p->getValue ()->getAsInt () * 12);
    }
    else if (p == doubleSizeParameter.get ())
    {
        updateFooterWidths ();
        updateViewModeLayout ();
    }
    else if (p == realtimeStretchingSetting.get ())
    {
        updateOutputSection ();
    }
    else if (p == jobQueueProgressParameter.get ())
    {
        // Value equal to maximum means that the queue is idle. A button in state 2 then drops to
        // 1, or to 0 if the pool is empty. State 0 is left alone here; changeListenerCallback can
        // take the button out of it.
        if (p->getValue ()->getAsInt () == p->getMaximum ()->getAsInt () && vivaroButton.currentIndex != 0
            && library != nullptr)
            vivaroButton.setState (library->getCurrentVivaroPoolSampleCount () != 0 ? 1 : 0, true);
    }
    else if (p == showPadViewSetting.get ())
    {
        const int mode = p->getValue ()->getAsBool () ? 1 : 0;
        // The mode is set only when it differs, but the layout is refreshed in both cases. It has
        // to come second, because updateViewModeLayout reads the view's mode.
        if (loopsView != nullptr && mode != loopsView->viewMode)
            loopsView->setViewMode (mode);
        updateViewModeLayout ();
    }
    else if (p == triggerPlayModeAvailableParameter.get ())
    {
        const bool available = p->getValue ()->getAsBool ();
        // Only the display is cleared; triggerPlayModeParameter itself is not written.
        if (! available && playButton != nullptr)
            playButton->setToggleState (false, juce::dontSendNotification);
        if (playButton != nullptr)
            playButton->setEnabled (available);
    }
}

// The source is not looked at: each call refreshes the widgets from the current state, so extra
// calls do no harm. With a library present this also ends state 2 of the vivaro button, whether or
// not the queue is idle.
void KeyAssignmentArea::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateOutputSection ();
    if (undoManager != nullptr)
    {
        undoButton->setEnabled (undoManager->canUndo ());
        redoButton->setEnabled (undoManager->canRedo ());
    }
    if (library != nullptr)
        vivaroButton.setState (library->getCurrentVivaroPoolSampleCount () != 0 ? 1 : 0, true);
    if (playButton != nullptr)
    {
        playButton->setEnabled (readBool (triggerPlayModeAvailableParameter));
        playButton->setToggleState (readBool (triggerPlayModeParameter), juce::dontSendNotification);
    }
}

void KeyAssignmentArea::buttonClicked (juce::Button* button)
{
    if (button == redoButton && undoManager != nullptr && undoManager->canRedo ())
        undoManager->redo ();
    else if (button == undoButton && undoManager != nullptr && undoManager->canUndo ())
        undoManager->undo ();
    else if (button == playButton && triggerPlayModeParameter != nullptr)
    {
        // Writes the opposite of what the button shows, then sets the button from the value read
        // back, so that it follows the parameter and not the click.
        triggerPlayModeParameter->getValue ()->setAsDouble (playButton->getToggleState () ? 0.0 : 1.0);
        playButton->setToggleState (readBool (triggerPlayModeParameter), juce::dontSendNotification);
    }
    else if (button == clipButton)
        clipButton->setToggleState (false, juce::dontSendNotification);
    else if (button == selectAllButton && loopsView != nullptr && engine != nullptr)
    {
        const auto& keys = loopsView->keyComponents;
        const auto& pads = loopsView->padComponents;
        const int count = loopsView->viewMode == 0 ? keys.size () : pads.size ();
        // The index serves both as the position in the component list and as the loop index for
        // the selection, so both lists must be in loop order. Slots without a sample are passed
        // over.
        for (int i = 0; i < count; ++i)
        {
            BaseLoopComponent* c = loopsView->viewMode == 0 ? (BaseLoopComponent*) keys[i]
                                                            : (BaseLoopComponent*) pads[i];
            // A loop already selected is not listed twice: copies and moves of the
            // selection would take it twice.
            if (c != nullptr && c->hasSample () && ! loopsView->isLoopSelected (i))
                loopsView->addLoopToSelection (i, true, false, true);
        }
        // The switch goes off even if no loop was added to the selection.
        if (auto* follow = engine->getControllable ()->findParameter ("triggerSwitch"))
            follow->getValue ()->setAsBool (false);
    }
}

void KeyAssignmentArea::buttonClicked (tarvon::MultiStateButton* button)
{
    if (button != &vivaroButton || engine == nullptr || loopsView == nullptr)
        return;
    auto* settings = SonivoSettings::getInstance ();
    // Without settings, wide mode counts as off, and choosing the menu item changes nothing.
    auto* wide = settings != nullptr ? settings->wideVivaroMode.def : nullptr;
    const bool isWide = wide != nullptr && wide->getValue ()->getAsBool ();

    // A popup click only offers to switch wide mode and returns before any sample is replaced.
    if (vivaroButton.lastMouseUpModifiers.isPopupMenu ())
    {
        juce::PopupMenu menu;
        menu.addItem (1, juce::String (isWide ? "Disable" : "Enable") + " Wide Mode");
        if (showVivaroMenu (menu) == 1 && wide != nullptr)
            wide->getValue ()->setAsBool (! isWide);
        return;
    }

    // This is a copy, so positions keep matching urls and replacements even if an action changes
    // the view's selection during the loop below.
    const auto selection = loopsView->selection;
    auto* undo = undoManager != nullptr ? undoManager : nullptr;
    if (undo == nullptr || library == nullptr)
        return;
    // One transaction covers the whole selection, so a single undo reverts all replacements of
    // this click. If nothing is performed afterwards, JUCE adds no entry to the history.
    undo->beginNewTransaction ("Random replacement of " + juce::String (selection.size ()) + " samples\n");
    juce::StringArray urls;
    juce::Array<bool> flags;
    // Adds one entry per selected loop, with an empty string when the loop or its file name is
    // missing. Skipping an entry would shift the later ones against the selection.
    for (int index : selection)
    {
        auto* loop = engine->getLoop (index);
        auto* fileName = loop != nullptr ? loop->getControllable ()->findParameter ("fileName") : nullptr;
        urls.add (fileName != nullptr ? fileName->getValue ()->toString () : juce::String ());
        flags.add (isWide);
    }
    juce::StringArray none;
    const auto replacements = library->getRandomReplacementSample (urls, flags, none);
    for (int i = 0; i < selection.size (); ++i)
    {
        const auto url = replacements[i];
        // An empty or unchanged result leaves the loop as it is and adds no action to the undo
        // step.
        if (url.isEmpty () || url == urls[i])
            continue;
        vivaroButton.setState (2, true);
        undo->perform (new LoadSampleFromFileAction (engine, selection[i], getEditLoopIndexParameter (*engine),
                                                     url, nullptr, 1.0, -13, nullptr));
    }
}

void KeyAssignmentArea::updateFooterWidths ()
{
    // The small layout doubles the shares: the logo goes from 0.1 to 0.2 and the info text from
    // 0.16 to 0.32 of the width. Setting minimum and maximum to the same value fixes the share.
    const double f = readBool (doubleSizeParameter) ? 1.0 : 2.0;
    for (auto [path, width] : {std::pair{"*/BOTTOM/CONTENT/LOGO", 0.1}, std::pair{"*/BOTTOM/CONTENT/INFO", 0.16}})
        if (auto* section = layoutRoot.rootSection.findSection (path))
        {
            section->minRelativeWidth = section->maxRelativeWidth = (float) juce::jmin (1.0, width * f);
            section->widthFromChildren = section->heightFromChildren = true;
        }
}

void KeyAssignmentArea::updateViewModeLayout ()
{
    if (loopsView == nullptr)
        return;
    const bool d = readBool (doubleSizeParameter);
    const int m = loopsView->viewMode;
    // Calls setVisibility only on a real change, so a repeated update with the same state leaves
    // the sections alone.
    auto setVisibility = [this] (const char* path, tarvon::Layout::Visibility v) {
        if (auto* section = layoutRoot.rootSection.findSection (path); section != nullptr && section->visibility != v)
            section->setVisibility (v);
    };
    using tarvon::Layout::Visibility;
    setVisibility ("*/TOP/LEFT", d ? Visibility::visible : Visibility::collapsed);
    setVisibility ("*/TOP/LEFT/CONTENT/OCTAVESELECTOR", m == 1 ? Visibility::visible : Visibility::hidden);
    // The box is transparent exactly when the octave selector shows, in pad mode at double size,
    // and dark grey otherwise.
    if (auto* content = layoutRoot.rootSection.findSection ("*/TOP/LEFT/CONTENT"))
        if (auto* box = dynamic_cast<tarvon::ColoredBox*> (content->getComponent ()))
            box->setColour (0x9000100, m == 1 && d ? juce::Colour (0x00000000) : juce::Colour (0xff222324));
    // At half scale a pad row holds 6 loops instead of 12. The keys go from one row of 72 to two
    // rows of 36, so the key view keeps the same number of loops.
    const double scale = d ? 1.0 : 0.5;
    if (m == 1)
        loopsView->setNumLoopsPerRow (1, (int) (12 * scale));
    else
    {
        loopsView->setNumRows (0, d ? 1 : 2);
        loopsView->setNumLoopsPerRow (0, (int) (72 * scale));
    }
}

void KeyAssignmentArea::updateOutputSection ()
{
    // The realtime stretching setting is listened to from the constructor on, so a change can
    // arrive before there is an engine.
    if (engine == nullptr)
        return;
    const bool routing = SonivoEngine::isSettingFlagOff (false);
    using tarvon::Layout::Visibility;
    // The two sections exclude each other: when the flag gives true, the output bus shows and the
    // gain collapses, and otherwise the reverse.
    for (auto [path, shown] : {std::pair{"*/TOP/RIGHT/*/OUTPUTBUS", routing}, std::pair{"*/TOP/RIGHT/*/OUTPUTGAIN", ! routing}})
        if (auto* section = layoutRoot.rootSection.findSection (path))
        {
            const auto v = shown ? Visibility::visible : Visibility::collapsed;
            if (section->visibility != v)
                section->setVisibility (v);
        }
    // The root is given its current bounds again, taken from its component if it has one, to lay
    // out the tree with the new visibilities.
    if (auto* root = &layoutRoot.rootSection)
        root->setBounds (root->getComponent () != nullptr ? root->getComponent ()->getBounds () : root->bounds);
}
