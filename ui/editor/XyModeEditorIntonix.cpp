/*
 * Binds the pitch-correction tab view to the parameters of the loop being edited and covers it
 * with an overlay when the loop limit is reached. The constructor builds the widgets and
 * subscribes to the limit setting; attachToLoop then stores the engine, looks parameters up by
 * path and connects setting rows, matrix, map points, button and boxes. Parameter and visibility
 * changes both lead to updateLimitOverlay, which recounts the loops from scratch. Lookups go
 * through the engine pointer, so they give null until attachToLoop has set it.
 */
#include "ui/editor/XyModeEditorIntonix.h"

#include "controllable/lib/AutomationNormalizers.h"
#include "engine/core/SonivoEngineDispatcher.h"
#include "engine/core/SonivoLoop.h"
#include "engine/settings/SonivoSettings.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/editor/MultiSelectionListeners.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

#include <cmath>

using tvnControllableAPI::Parameter;

namespace
{
/** Gives the control a listener that it owns; deleted later on the message thread. */
template <class ListenerType, class Control>
void addOwnedListener (Control& control, ListenerType* listener)
{
    // ListenerType is spelled out by the callers, so a derived listener is registered and handed
    // to the helper under its base interface.
    control.addListener (listener);
    tarvon::ComponentOwnedObjectDeleteHelper<ListenerType>::attach (control, listener, true);
}
} // namespace

XyModeEditorIntonix::XyModeEditorIntonix ()
    : XyModeEditor ("editLoop.intonix.isEnabled", "", "", ""),
      tabView (std::make_unique<IntonixComponents::IntonixTabView> (valueFont)),
      limitOverlay (std::make_unique<IntonixMaxInstancesOverlay> ())
{
    addAndMakeVisible (*tabView);
    if (auto* settings = SonivoSettings::getInstance ())
    {
        // The limit comes from the settings, not the engine, so it can be listened to before a
        // loop is attached. Without a settings instance the pointer stays null and the overlay is
        // not shown.
        maxInstancesParameter = settings->maxIntonixInstanceCount.def;
        maxInstancesParameter->addListener (this, false);
    }
}

XyModeEditorIntonix::~XyModeEditorIntonix ()
{
    // The bindings refer to widgets inside tabView, so they are undone while it still exists.
    if (bindings != nullptr)
        bindings->disconnectAll ();
    for (auto* p : { editLoopIndexParameter.get (), maxInstancesParameter.get () })
        if (p != nullptr)
            p->removeListener (this, false);
    enabledParameter = nullptr;
    editLoopIndexParameter = nullptr;
    maxInstancesParameter = nullptr;
    engine = nullptr;
    limitOverlay.reset ();
    tabView.reset ();
}

Parameter* XyModeEditorIntonix::findLoopParameter (const juce::String& path) const
{
    // Null before an engine is set, which lets updateLimitOverlay run from a visibility change
    // that comes before attachToLoop.
    return engine != nullptr ? engine->getControllable ()->findParameter (path) : nullptr;
}

void XyModeEditorIntonix::attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                                        SonivoPlayerInstance& instance)
{
    // Stored first because findLoopParameter reads it.
    engine = instance.engine;
    if (engine == nullptr)
        return;
    editLoopIndexParameter = engine->getDispatcher ()->getEditLoopIndexParameter ();
    if (editLoopIndexParameter != nullptr)
        editLoopIndexParameter->addListener (this, false);
    // Kept as a member so that parameterChanged can recognise it by pointer.
    enabledParameter = findLoopParameter ("editLoop.intonix.isEnabled");

    XyModeEditor::attachToLoop (connector, instance);

    auto& view = *tabView;
    view.setMultiSelectionHost (owner);
    if (bindings == nullptr)
        bindings = new tvnControllableToolbox::ControllableComponentConnector ();

    auto& settings = view.getSettingsPanel ();
    for (const auto& row : settings.getRows ())
    {
        auto* section = settings.getLayout ().getContentRoot ()->getSection (row.name);
        auto* parameter = findLoopParameter (row.path);
        // A row that lacks its layout section or its parameter is skipped; the remaining rows are
        // still bound.
        if (section == nullptr || parameter == nullptr)
            continue;
        if (auto* label = section->getSection ("Value/Label"))
            bindings->connectComponent (parameter, label->component.get (), -1);
        if (auto* sliderSection = section->getSection ("Value/Slider"))
            if (auto* slider = dynamic_cast<ContinuousIncrementalSlider*> (sliderSection->component.get ()))
            {
                auto* listener = new MultiSelectionSliderListener (owner, false);
                slider->addListener (listener);
                // The same hand-over as in addOwnedListener: the slider, not this editor, owns the
                // listener.
                tarvon::ComponentOwnedObjectDeleteHelper<ContinuousIncrementalSlider::SliderListener>::attach (
                    *slider, listener, true);
                slider->setParameter (parameter);
            }
        // Makes the fresh bindings show the current value without waiting for the next change.
        parameter->notifyListeners (false);
    }

    view.getPitchMatrix ().setLoopParameters (findLoopParameter ("editLoop.intonix.chroma"),
                                              findLoopParameter ("editLoop.playing"), enabledParameter);

    juce::Array<Parameter::Ptr> mapPoints;
    // A point that is not found is added as null, so entry i of the array still belongs to
    // mapPoint i.
    for (int i = 0; i < 12; ++i)
        mapPoints.add (findLoopParameter ("editLoop.intonix.mapPoint" + juce::String (i)));
    view.setLoopParameters (findLoopParameter ("editLoop.intonix.rootPitch"),
                            findLoopParameter ("editLoop.intonix.pitchOffsetInSemitones"), enabledParameter, mapPoints);

    if (enabledParameter != nullptr)
    {
        bindings->connectComponent (enabledParameter.get (), &view.getOnButton (), -1);
        addOwnedListener<juce::Button::Listener> (view.getOnButton (),
                                                  new MultiSelectionButtonListener (enabledParameter.get (), owner));
        // The two buttons are set as an opposite pair. JUCE notifies on a real change of toggle
        // state only, so a button that is already right stays silent.
        const bool on = enabledParameter->getValue ()->getAsBool ();
        view.getOnButton ().setToggleState (on, juce::sendNotification);
        view.getOffButton ().setToggleState (! on, juce::sendNotification);
    }
    for (auto [box, path] : { std::pair<juce::ComboBox*, const char*> { &view.getRootPitchBox (), "editLoop.intonix.rootPitch" },
                              std::pair<juce::ComboBox*, const char*> { &view.getTransposeBox (),
                                                                        "editLoop.intonix.pitchOffsetInSemitones" } })
        if (auto* parameter = findLoopParameter (path))
        {
            bindings->connectComponent (parameter, box, -1);
            addOwnedListener<juce::ComboBox::Listener> (*box, new MultiSelectionComboBoxListener (owner, parameter, false));
        }
    // No parameter is bound to this box here: its entry is worked out once the root pitch and map
    // points are handed over, and set silently so that it does not pass for a user's choice.
    view.getScaleBox ().setSelectedItemIndex (view.findMatchingScale (), juce::dontSendNotification);
    updateLimitOverlay ();
}

void XyModeEditorIntonix::createNormalizers ()
{
    // The x axis stands for the on/off switch named in the constructor, hence the bool normalizer;
    // y has none.
    x.normalizer = std::make_unique<tvnControllableLib::BoolAutomationNormalizer> ();
    y.normalizer.reset ();
}

void XyModeEditorIntonix::parameterChanged (const Parameter::Ptr& parameter)
{
    XyModeEditor::parameterChanged (parameter);
    // The null test matters because the members can be null themselves, and a null parameter would
    // then match them.
    if (parameter != nullptr
        && (parameter == editLoopIndexParameter || parameter == enabledParameter || parameter == maxInstancesParameter))
        updateLimitOverlay ();
}

void XyModeEditorIntonix::visibilityChanged ()
{
    // The overlay depends on isVisible: hiding the editor takes it away, showing the editor counts
    // again.
    updateLimitOverlay ();
}

void XyModeEditorIntonix::updateLimitOverlay ()
{
    auto* enabled = findLoopParameter ("editLoop.intonix.isEnabled");
    const bool editedOn = enabled != nullptr && enabled->getValue ()->getAsBool ();
    bool limitReached = false;
    // A loop whose correction is already on is not blocked, whatever the count.
    if (! editedOn && isVisible () && engine != nullptr && maxInstancesParameter != nullptr)
    {
        int count = 0;
        // Within a loop's own controllable the path has no "editLoop" prefix.
        for (auto* loop : engine->getLoops ())
            if (auto* p = loop->getControllable ()->findParameter ("intonix.isEnabled"))
                count += p->getValue ()->getAsBool () ? 1 : 0;
        // With a limit of 4, three active loops give 3 >= 4 and no overlay; a fourth makes it
        // appear for a loop that is off. A limit of 0 blocks from the start.
        limitReached = count >= maxInstancesParameter->getValue ()->getAsInt ();
    }
    if (limitReached)
    {
        // addChildComponent leaves the visible flag alone, so it is set separately. If the overlay
        // is already a child, this just brings it to the front, without taking keyboard focus.
        limitOverlay->setVisible (true);
        addChildComponent (*limitOverlay);
        limitOverlay->toFront (false);
    }
    else if (limitOverlay->getParentComponent () == this)
    {
        removeChildComponent (limitOverlay.get ());
    }
}

bool XyModeEditorIntonix::hitTest (int px, int py)
{
    const int cx = getWidth () / 2;
    const int cy = getHeight () / 2;
    // The distance is cut to whole pixels and compared with 45 % of the width; the height affects
    // the centre only. At 200 by 200 the limit is 90, so (189, 100) is inside and (190, 100) is
    // outside.
    const auto distance = (int)std::sqrt ((double)((px - cx) * (px - cx) + (py - cy) * (py - cy)));
    return (float)distance < (float)getWidth () * 0.9f * 0.5f;
}

void XyModeEditorIntonix::resized ()
{
    XyModeEditor::resized ();
    // Insets of 20 % at the sides and 8 % at top and bottom: 300 by 300 puts the tab view at (60,
    // 24) with size 180 by 252.
    const int b = (int)(getWidth () * 0.2);
    const int c = (int)(getHeight () * 0.08);
    tabView->setBounds (b, c, juce::jmax (0, getWidth () - 2 * b), juce::jmax (0, getHeight () - 2 * c));
    // Sized even while it is not a child, so it fits as soon as updateLimitOverlay adds it.
    limitOverlay->setBounds (getLocalBounds ());
}

void XyModeEditorIntonix::valuesChanged ()
{
    // Resets the edited loop only; nothing is copied to the selection.
    auto resetToDefault = [] (Parameter* p) {
        // A missing parameter, or one without a default, is left as it is.
        if (p != nullptr && p->getDefaultValue () != nullptr)
            p->getValue ()->assign (*p->getDefaultValue ());
    };
    resetToDefault (findLoopParameter ("editLoop.intonix.rootPitch"));
    if (auto* offset = findLoopParameter ("editLoop.intonix.pitchOffsetInSemitones"))
        offset->getValue ()->setAsInt (offset->getDefaultValue ()->getAsInt ());
    resetToDefault (findLoopParameter ("editLoop.intonix.isEnabled"));
    for (int i = 0; i < 12; ++i)
        resetToDefault (findLoopParameter ("editLoop.intonix.mapPoint" + juce::String (i)));
    // The settings rows are reset through the parameters their sliders hold, so a row without such
    // a slider keeps its value.
    auto* content = tabView->getSettingsPanel ().getLayout ().getContentRoot ();
    for (auto* row : content->children)
        if (auto* sliderSection = row->getSection ("Value/Slider"))
            if (auto* slider = dynamic_cast<ContinuousIncrementalSlider*> (sliderSection->component.get ()))
                resetToDefault (slider->getParameter ());
}
