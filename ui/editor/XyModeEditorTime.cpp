/*
 * Runs the timing panel of the edited loop: it builds the boxes, sliders and button, binds them to
 * engine parameters found by path, and keeps one shown factor in step with two loop parameters. A
 * change of either loop parameter reaches parameterChanged and is multiplied into displayFactor; a
 * change of displayFactor reaches the same method and goes back as a quotient through
 * applyDisplayFactor. derivedDisplayFactor links the two directions and keeps a product computed
 * here from being written back. Mouse events forwarded by the sliders open and close the host's
 * automation gesture. The loop parameters stay null until attachToLoop has run.
 */
#include "ui/editor/XyModeEditorTime.h"

#include "controllable/lib/ParameterTypeFloat.h"
#include "engine/core/SonivoEngine.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/editor/ParameterChoices.h"
#include "ui/foundation/lookandfeel/ComboBoxLookAndFeel.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"
#include "ui/player/SonivoPalette.h"

#include <cmath>

using tvnControllableAPI::Parameter;

namespace
{
/** The engine keeps a snap mode's entries ("1/1" … "1/64") in its value list and offers no
    choices, so the box's binding would leave the box empty: the box offers the value list's
    entries instead. A chosen entry's text is read back through the parameter's converter. */
void offerValueListEntries (tvnControllableAPI::Parameter& parameter, juce::ComboBox& box)
{
    auto* entries = offeredEntries (parameter);
    // Steps in only when the offered entries are the value list itself and the box is still empty,
    // so items put there by a binding are kept and a second call adds no duplicates.
    if (entries == nullptr || entries != parameter.getValueList () || box.getNumItems () > 0)
        return;
    // Item ids start at 1 because JUCE reserves 0 for "nothing selected".
    for (int i = 0; i < entries->size (); ++i)
        box.addItem (entries->getItem (i)->toString (), i + 1);
    box.setText (parameter.getValue ()->toString (), juce::dontSendNotification);
}

/** The shown factor's choices; 2/3 as the float nearest to it. */
constexpr double displayFactorChoices[] = {0.125, 0.25, 0.5, (double) (2.0f / 3.0f), 1.0, 1.5, 2.0, 4.0, 8.0};
} // namespace

//==============================================================================
XyModeEditorTime::LabeledComboBox::LabeledComboBox (const juce::String& caption)
{
    label.setName (caption);
    label.setText (caption, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, SonivoPalette::labelTextColour);
    label.setBorderSize ({});
    label.setJustificationType (juce::Justification::centred);

    comboBox.setColour (juce::Label::textColourId, SonivoPalette::brightTextColour);
    comboBox.setJustificationType (juce::Justification::centred);
    auto* style = new ComboBoxLookAndFeel ({}, juce::Colour (0xffffffff), new ComboBoxLookAndFeel::ToUpperCaseModifier (),
                                           juce::BorderSize<int> (4, 5, 4, 5));
    comboBox.setLookAndFeel (style);
    // A component does not own its look and feel, so the helper ties the style's lifetime to the
    // box.
    tarvon::ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach (
        comboBox, style, false, new tarvon::ComponentOwnedLookAndFeelDeleteHelper ());

    addAndMakeVisible (label);
    addAndMakeVisible (comboBox);
}

void XyModeEditorTime::LabeledComboBox::resized ()
{
    const int w = getWidth ();
    const int h = getHeight ();
    // The caption takes the upper half and the box the rest, including an odd pixel: a height of
    // 41 gives m = 20, a label 18 high from y = 1 and a box 21 high from y = 20.
    const int m = juce::jmin (h, (int) (0.5 * h));
    label.setBounds (0, 1, w, m - 2);
    comboBox.setBounds (2, m, w - 4, h - m);
}

//==============================================================================
XyModeEditorTime::XyModeEditorTime ()
    : XyModeEditor ("editLoop.resamplingRatio.fine", "editLoop.resamplingRatio.xyMode", "Finetuning", "Factor")
{
    algorithmBox = std::make_unique<LabeledComboBox> ("ALGORITHM");
    playModeBox = std::make_unique<LabeledComboBox> ("PLAY MODE");
    snapModeBox = std::make_unique<LabeledComboBox> ("SNAP MODE");
    tempoBox = std::make_unique<LabeledComboBox> ("TEMPO");
    factorBox = std::make_unique<LabeledComboBox> ("FACTOR");
    // This parameter belongs to the editor, not the engine, so it exists and holds its choices
    // before a loop is attached.
    displayFactor = tvnControllableLib::ParameterTypeFloat::instance->createParameter ("resampleFX");

    lookAndFeel = std::make_unique<TimeXYEditorLookAndFeel> ();
    lookAndFeel->setColour (juce::TextButton::textColourOnId, SonivoPalette::accentColour);
    lookAndFeel->setColour (juce::TextButton::textColourOffId, SonivoPalette::labelTextColour);
    setLookAndFeel (lookAndFeel.get ());
    addAndMakeVisible (*algorithmBox);
    addAndMakeVisible (*snapModeBox);

    auto& tempo = tempoBox->comboBox;
    tempo.setTooltip ("set the tempo for the active loop");
    tempo.setEditableText (true);
    tempo.setTextWhenNothingSelected ({});
    tempo.setTextWhenNoChoicesAvailable (" (no choices)");
    auto& factor = factorBox->comboBox;
    factor.setTooltip ("set the FX factor for the active loop");
    factor.setTextWhenNothingSelected ("-");
    factor.setTextWhenNoChoicesAvailable (" (no choices)");
    playModeBox->comboBox.setTextWhenNothingSelected ("N.A.");
    // The button's own colours: its text is lit (orange) while it is off, that is while the
    // loop follows the tempo in raster steps.
    syncButton.setClickingTogglesState (true);
    syncButton.setColour (juce::TextButton::textColourOnId, SonivoPalette::labelTextColour);
    syncButton.setColour (juce::TextButton::textColourOffId, SonivoPalette::accentColour);
    addAndMakeVisible (*playModeBox);
    addAndMakeVisible (syncButton);
    addAndMakeVisible (*tempoBox);
    addAndMakeVisible (*factorBox);

    for (const double choice : displayFactorChoices)
        displayFactor->getChoices ()->addDouble (choice);
    // The range ends at the smallest and largest choice. A product such as 1.1 × 8 = 8.8 falls
    // outside it, which is why parameterChanged reads back the value that was kept.
    displayFactor->getMinimum ()->setAsDouble (0.125);
    displayFactor->getMaximum ()->setAsDouble (8.0);
    displayFactor->getDefaultValue ()->setAsDouble (1.0);
    displayFactor->getValue ()->setAsDouble (1.0);

    tempoSlider = std::make_unique<ContinuousIncrementalSlider> ();
    factorSlider = std::make_unique<ContinuousIncrementalSlider> ();
    for (auto* slider : {tempoSlider.get (), factorSlider.get ()})
    {
        // Both sliders report to changeListenerCallback, which acts on the tempo slider alone;
        // moves of the factor slider travel through displayFactor.
        slider->addChangeListener (this);
        addAndMakeVisible (slider);
    }
}

XyModeEditorTime::~XyModeEditorTime ()
{
    // The editor owns these listeners, so each is taken off its widget before either is destroyed.
    // One is null if attachToLoop did not run or did not find its parameter.
    if (algorithmListener != nullptr)
        algorithmBox->comboBox.removeListener (algorithmListener.get ());
    if (playModeListener != nullptr)
        playModeBox->comboBox.removeListener (playModeListener.get ());
    if (snapModeListener != nullptr)
        snapModeBox->comboBox.removeListener (snapModeListener.get ());
    if (tempoListener != nullptr)
        tempoBox->comboBox.removeListener (tempoListener.get ());
    if (syncButtonListener != nullptr)
        syncButton.removeListener (syncButtonListener.get ());
    // The engine's parameters outlive the editor: leave their lists before the boxes go.
    if (bindings != nullptr)
        bindings->disconnectAll ();
    // The array holds references, so the parameters are still alive here even if the engine has
    // let go of them.
    for (auto* p : listenedTo)
        p->removeListener (this, false);
    listenedTo.clear ();
    for (auto* slider : {tempoSlider.get (), factorSlider.get ()})
    {
        slider->removeChangeListener (this);
        slider->removeMouseListener (this);
    }

    removeAllChildren ();
    // The tempo slider still has tempoSliderListener registered, so it must go before that
    // listener is freed at the end.
    tempoSlider.reset ();
    factorSlider.reset ();
    algorithmBox.reset ();
    playModeBox.reset ();
    snapModeBox.reset ();
    tempoBox.reset ();
    factorBox.reset ();
    // Detached before it is freed: JUCE expects no component to be using a look and feel when it
    // is destroyed.
    setLookAndFeel (nullptr);
    lookAndFeel.reset ();

    bindings = nullptr;
    displayFactor = nullptr;
    freeModeParameter = nullptr;
    algorithmParameter = nullptr;
    playModeParameter = nullptr;
    snapModeParameter = nullptr;
    factorParameter = nullptr;
    fineParameter = nullptr;
    tempoParameter = nullptr;
    syncButtonListener.reset ();
    algorithmListener.reset ();
    playModeListener.reset ();
    snapModeListener.reset ();
    tempoListener.reset ();
    tempoSliderListener.reset ();
}

//==============================================================================
void XyModeEditorTime::listenTo (Parameter* p)
{
    p->addListener (this, false);
    // The destructor walks this list to unsubscribe. A parameter listened to without being added
    // here would keep a pointer to a destroyed editor.
    listenedTo.add (p);
    if (connector != nullptr)
        connector->addBinding (this, nullptr, p, this, false, nullptr);
}

void XyModeEditorTime::attachToLoop (tvnControllableToolbox::ControllableComponentConnector& c,
                                     SonivoPlayerInstance& instance)
{
    connector = &c;
    // A set x axis marks the editor as bound already. A second call renews the connector pointer
    // and nothing else, so listeners are not added twice.
    if (x.parameter != nullptr)
        return;
    // Must come before the factor parameters are taken from the axes below.
    XyModeEditor::attachToLoop (c, instance);
    if (instance.engine == nullptr)
        return;
    auto* root = instance.engine->getControllable ();
    bindings = new tvnControllableToolbox::ControllableComponentConnector ();

    algorithmParameter = root->findParameter ("editLoop.timeStretchType");
    if (algorithmParameter != nullptr)
    {
        bindings->connectComponent (algorithmParameter.get (), &algorithmBox->comboBox, -1);
        listenTo (algorithmParameter.get ());
        algorithmListener = std::make_unique<MultiSelectionComboBoxListener> (owner, algorithmParameter.get (), true);
        algorithmBox->comboBox.addListener (algorithmListener.get ());
    }

    // The play mode box is filled and shown by the editor itself (showPlayMode): with the
    // "Pitch Speed" algorithm it reads "N/A", which a second binding of the same parameter
    // would overwrite in whichever order the two are told.
    playModeParameter = root->findParameter ("editLoop.timeEffectType");
    if (playModeParameter != nullptr)
    {
        listenTo (playModeParameter.get ());
        playModeListener = std::make_unique<MultiSelectionComboBoxListener> (owner, playModeParameter.get (), false);
        playModeBox->comboBox.addListener (playModeListener.get ());
    }

    snapModeParameter = root->findParameter ("editLoop.resamplingRatio.snapMode");
    // Neither snap mode nor tempo goes through listenTo, because parameterChanged has no branch
    // for them; the bindings keep their boxes current.
    if (snapModeParameter != nullptr)
    {
        bindings->connectComponent (snapModeParameter.get (), &snapModeBox->comboBox, -1);
        // Placed after the binding, since it fills the box only if the binding has left it empty.
        offerValueListEntries (*snapModeParameter, snapModeBox->comboBox);
        snapModeListener = std::make_unique<MultiSelectionComboBoxListener> (owner, snapModeParameter.get (), false);
        snapModeBox->comboBox.addListener (snapModeListener.get ());
    }

    tempoParameter = root->findParameter ("editLoop.relativeBpm");
    if (tempoParameter != nullptr)
    {
        tempoListener = std::make_unique<MultiSelectionComboBoxListener> (owner, tempoParameter.get (), false);
        tempoBox->comboBox.addListener (tempoListener.get ());
        tempoSliderListener = std::make_unique<MultiSelectionSliderListener> (owner, false);
        tempoSlider->addListener (tempoSliderListener.get ());
        bindings->connectComponent (tempoParameter.get (), &tempoBox->comboBox, -1);
    }

    // The axes follow the two paths given in the constructor: y holds the loop's factor and x the
    // fine factor.
    factorParameter = y.parameter;
    fineParameter = x.parameter;

    tempoSlider->setParameter (tempoParameter.get ());
    // The factor slider works on the shown factor, not on the loop's; applyDisplayFactor carries
    // its value over.
    factorSlider->setParameter (displayFactor.get ());
    // With true, events from components nested in the slider arrive as well. They carry the nested
    // component as eventComponent, so the casts in mouseDown and mouseUp drop them.
    tempoSlider->addMouseListener (this, true);
    factorSlider->addMouseListener (this, true);

    bindings->connectComponent (displayFactor.get (), &factorBox->comboBox, -1);
    listenTo (displayFactor.get ());

    freeModeParameter = root->findParameter ("editLoop.freeMode");
    if (freeModeParameter != nullptr)
    {
        listenTo (freeModeParameter.get ());
        syncButtonListener = std::make_unique<MultiSelectionButtonListener> (freeModeParameter.get (), owner);
        syncButton.addListener (syncButtonListener.get ());
    }

    // Brings the widgets into line with the current values, as no change has been reported yet. If
    // the free mode parameter was not found, the null passed to parameterChanged makes it return
    // at once.
    showPlayMode ();
    parameterChanged (freeModeParameter);
}

//==============================================================================
void XyModeEditorTime::mouseDown (const juce::MouseEvent& e)
{
    // The editor's own mouse events arrive here too; the cast fails for them and they are ignored.
    auto* slider = dynamic_cast<ContinuousIncrementalSlider*> (e.eventComponent);
    if (slider == nullptr)
        return;
    // A press on the factor slider opens the gesture on the loop's factor, because displayFactor
    // is private to the editor and the host automates the loop's parameter.
    auto* p = slider == tempoSlider.get () ? tempoParameter.get () : factorParameter.get ();
    draggingTempo = slider == tempoSlider.get ();
    if (p != nullptr)
        if (auto* handle = p->getAutomationHandle ())
            handle->beginChangeGesture ();
}

void XyModeEditorTime::mouseUp (const juce::MouseEvent& e)
{
    auto* slider = dynamic_cast<ContinuousIncrementalSlider*> (e.eventComponent);
    if (slider == nullptr)
        return;
    // The slider's last move reaches the loops before the host hears the gesture end: the
    // shown factor's notification would only come afterwards.
    if (slider == factorSlider.get ())
        applyDisplayFactor ();
    draggingTempo = false;
    // The same choice as in mouseDown, so the gesture is closed on the parameter it was opened on.
    auto* p = slider == tempoSlider.get () ? tempoParameter.get () : factorParameter.get ();
    if (p != nullptr)
        if (auto* handle = p->getAutomationHandle ())
            handle->endChangeGesture ();
}

bool XyModeEditorTime::hitTest (int px, int py)
{
    const int w = getWidth ();
    const int h = getHeight ();
    // The distance is cut to whole pixels before the comparison. In a 200 by 200 panel the limit
    // is 90: (160, 160) lies 84 from the centre and is inside, the corner (0, 0) lies 141 away and
    // is outside.
    return (int) std::hypot ((double) (px - w / 2), (double) (py - h / 2)) < 0.45 * w;
}

void XyModeEditorTime::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != tempoSlider.get () || tempoParameter == nullptr || owner == nullptr)
        return;
    // The slider has written the edited loop already; while it is dragged, every other
    // selected loop follows each move (the release writes the last value to all of them).
    if (draggingTempo)
        owner->setLoopParameterValue (tempoParameter.get (), tempoParameter->getValue ()->getAsDouble ());
}

//==============================================================================
void XyModeEditorTime::writeFreeModeOn ()
{
    if (freeModeParameter == nullptr)
        return;
    // With an owner the value is written through it, so the selected loops can follow; without one
    // only the edited loop's parameter is set. The resulting notification leads to showFreeMode,
    // which frees the sliders and boxes.
    if (owner != nullptr)
        owner->setLoopParameterValue (freeModeParameter.get (), true);
    else
        freeModeParameter->getValue ()->setAsBool (true);
}

void XyModeEditorTime::applyDisplayFactor ()
{
    if (displayFactor == nullptr || factorParameter == nullptr || fineParameter == nullptr)
        return;
    auto* shown = displayFactor->getValue ();
    // A negative choice index means the value is not among the offered factors, for example 1.3,
    // and raster mode cannot represent it. This runs before the test for a derived value, so a
    // product computed by the editor can switch free mode on as well.
    if (shown->getChoiceIndex () < 0 && freeModeParameter != nullptr && ! freeModeParameter->getValue ()->getAsBool ())
        writeFreeModeOn ();
    const double fine = fineParameter->getValue ()->getAsDouble ();
    // Also keeps zero out of the division below.
    if (fine <= 0.0) // no factor makes a product of zero or less
        return;
    // An exact comparison works because derivedDisplayFactor is a copy of the value the parameter
    // kept. It starts as NaN, which equals nothing, so no value counts as derived before the first
    // product is formed.
    if (shown->getAsDouble () == derivedDisplayFactor)
        return; // the loop's own product: nothing the user chose
    // Undoes the product shown to the user: a choice of 1.5 with a fine factor of 1.02 writes
    // about 1.4706, and 1.4706 × 1.02 shows 1.5 again.
    const double wanted = shown->getAsDouble () / fine;
    // The tolerance absorbs rounding from the multiplication and division. Without it the two
    // parameters could keep answering each other with tiny corrections.
    if (std::abs ((float) wanted - (float) factorParameter->getValue ()->getAsDouble ()) > 0.00001f)
        LoopParameterWriter::write (owner, factorParameter.get (), wanted);
}

void XyModeEditorTime::showPlayMode ()
{
    if (algorithmParameter == nullptr || playModeParameter == nullptr)
        return;
    const bool isPitchSpeed = algorithmParameter->getValue ()->toString () == "Pitch Speed";
    auto& playMode = playModeBox->comboBox;
    // Snap mode can be chosen only while the play mode is not 0 and the algorithm is not "Pitch
    // Speed", so a change of either parameter has to come through here.
    snapModeBox->comboBox.setEnabled (! isPitchSpeed && playModeParameter->getValue ()->getAsInt () != 0);
    playMode.setEnabled (! isPitchSpeed);
    // Set silently, so the box's listener does not take the placeholder for a chosen play mode.
    // Leaving "Pitch Speed" restores the real entry through showChoices.
    if (isPitchSpeed)
        playMode.setText ("N/A", juce::dontSendNotification);
    else
        showChoices (playMode, *playModeParameter, ChoiceMatch::byIndex);
}

void XyModeEditorTime::showFreeMode ()
{
    if (freeModeParameter == nullptr)
        return;
    const bool free = freeModeParameter->getValue ()->getAsBool ();
    // Stepping and typing exclude each other: with free mode off the sliders move in raster steps
    // and the two boxes accept listed entries only; with it on, both limits are lifted.
    tempoSlider->setRastered (! free);
    factorSlider->setRastered (! free);
    // Silent, because syncButtonListener would otherwise treat this update as a click.
    syncButton.setToggleState (free, juce::dontSendNotification);
    tempoBox->comboBox.setEditableText (free);
    factorBox->comboBox.setEditableText (free);
}

void XyModeEditorTime::parameterChanged (const Parameter::Ptr& p)
{
    // Parameters that were not found are null members, and a null argument would match them below.
    if (p == nullptr)
        return;
    if ((p == factorParameter || p == fineParameter) && factorParameter != nullptr && fineParameter != nullptr)
    {
        const double fine = fineParameter->getValue ()->getAsDouble ();
        const double factor = factorParameter->getValue ()->getAsDouble ();
        // Within 0.005 of 1 the fine factor is treated as 1. With a factor of 2, a fine value of
        // 1.003 shows 2, while 1.02 switches free mode on and shows 2.04.
        if (std::abs (fine - 1.0) > 0.005)
        {
            writeFreeModeOn ();
            displayFactor->getValue ()->setAsDouble (fine * factor);
        }
        else if ((float) displayFactor->getValue ()->getAsDouble () != (float) factor)
        {
            displayFactor->getValue ()->setAsDouble (factor);
        }
        // As it was kept (within its range): what its coming notification carries is the loop's.
        derivedDisplayFactor = displayFactor->getValue ()->getAsDouble ();
    }
    else if (p == displayFactor)
    {
        // Reached by the user's choices and by the products set above; applyDisplayFactor tells
        // them apart.
        applyDisplayFactor ();
    }
    else if (p == playModeParameter || p == algorithmParameter)
    {
        showPlayMode ();
    }
    else if (p == freeModeParameter)
    {
        showFreeMode ();
    }
}

//==============================================================================
void XyModeEditorTime::valuesChanged ()
{
    // The factor and the fine factor are not among the values reset here.
    for (auto* p : {algorithmParameter.get (), playModeParameter.get (), freeModeParameter.get (), tempoParameter.get ()})
        if (p != nullptr)
            p->getValue ()->assign (*p->getDefaultValue ());
    if (snapModeParameter != nullptr)
        snapModeParameter->getValue ()->setAsInt (snapModeParameter->getDefaultValue ()->getAsInt ());
    // Only the play mode and the tempo go to the other selected loops.
    if (owner != nullptr)
        for (auto* p : {playModeParameter.get (), tempoParameter.get ()})
            if (p != nullptr)
                owner->copyToMultiSelectionParameters (p);
}

void XyModeEditorTime::resized ()
{
    const int w = getWidth ();
    const int h = getHeight ();
    // Integer division, so the font height moves in whole pixels: a height of 300 gives 11.
    valueFont.setHeight ((float) (h / 26));
    captionFont.setHeight ((float) (h / 26));

    // The unit of width, about a quarter of the panel and rounded twice; d below is the unit of
    // height. At 300 by 300, q is 75 and d is 16, which puts the button at (112, 142) with its
    // bottom at 158. The figures further down continue this example.
    const int q = (int) std::lround ((double) std::lround (w * 0.5) * 0.5);
    const int d = h / 18;
    syncButton.setBounds ((w - q) / 2, (h - d) / 2, q, d);
    const int top = syncButton.getY ();
    const int sb = syncButton.getBottom ();
    const int rb = juce::jmax (0, h - sb);

    // Upper row: ALGORITHM and TEMPO.
    const int a4 = juce::jmin (top, 4 * d);
    const int band = juce::jmin (2 * d, top - a4);
    const int rowY = a4 + (band - 2 * d) / 2;
    const int rowWidth = 9 * q / 4;
    const int x0 = (w - rowWidth) / 2;
    algorithmBox->setBounds (x0, rowY, q, 2 * d);
    // The gap and the tempo box share what the algorithm box leaves of rowWidth (168): the gap
    // takes 37 and the tempo box 56, ending flush with the row at x = 234.
    const int gap = juce::jmin (rowWidth - q, q / 2);
    tempoBox->setBounds (x0 + q + gap, rowY, juce::jmin (rowWidth - q - gap, q), 2 * d);

    // The sliders, each centred in a slot next to the button.
    const int cw = (int) (3 * q);
    const int sh = (int) (1.4 * d);
    const int sx = (w - cw) / 2;
    const int slot = (int) (2.5 * d);
    // The slot is limited to the space between the upper row and the button, so a low panel
    // squeezes it. Here 46 pixels are free, the slot is 40 and the slider, 22 high, starts at y =
    // 111.
    const int s1 = juce::jmin (top - a4 - band, slot);
    tempoSlider->setBounds (sx, top - s1 + (s1 - sh) / 2, cw, sh);
    // The mirror image below the button: the slider starts at y = 167 and the slot ends at 198,
    // where the lower row begins.
    const int s2 = juce::jmin (rb, slot);
    factorSlider->setBounds (sx, sb + (s2 - sh) / 2, cw, sh);

    // Lower row: PLAY MODE, FACTOR and SNAP MODE.
    const int y2 = sb + s2;
    const int rowHeight = juce::jmax (0, juce::jmin (rb - s2, 2 * d));
    const int xs = (int) (0.76 * q);
    const int lowerWidth = juce::jmax (0, w - 2 * xs);
    // Widths are handed out from left to right and the snap mode box gets the remainder, so the
    // three fill lowerWidth exactly. Here 186 splits into 82, 52 and 52; in a row too narrow for
    // all, the snap mode box shrinks first.
    const int w1 = juce::jmin (lowerWidth, (int) (1.1 * q));
    const int w2 = juce::jmin (lowerWidth - w1, (int) (0.7 * q));
    playModeBox->setBounds (xs, y2, w1, rowHeight);
    factorBox->setBounds (xs + w1, y2, w2, rowHeight);
    snapModeBox->setBounds (xs + w1 + w2, y2, lowerWidth - w1 - w2, rowHeight);
    repaint ();
}
