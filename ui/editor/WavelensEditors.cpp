// The Wavelens editor's editors and tabs: which editors it makes, how it opens them, and what
// they take part in (binding, layout, snap modes, resets). Members of WavelensComponent kept
// beside the editor classes they build.

#include "ui/editor/LoopSoundXyEditors.h"
#include "ui/editor/SliceModeEditors.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/editor/WavelensTab.h"
#include "ui/editor/XyModeEditor.h"
#include "ui/editor/XyModeEditorEnvelope.h"
#include "ui/editor/XyModeEditorIntonix.h"
#include "ui/editor/XyModeEditorTime.h"
#include "engine/core/SnapModeValueConverter.h"
#include "engine/core/SonivoEngine.h"
#include "ui/editor/LookingGlassLayer.h"
#include "ui/player/SonivoMainComponent.h"
#include "ui/player/SonivoPalette.h"

using tvnControllableAPI::Parameter;

// Builds the ring of tabs and the editors they open, then makes them children. Angles are radians
// clockwise from the top, as juce::Path takes them, and neighbours within a group sit pi/8
// (0.3927) apart: the ten parameter tabs run from 4.5160 to 8.0503, centred on 2 pi at the top,
// and the five action tabs from 8.6394 to 10.2102, centred on 3 pi at the bottom. Values keep
// growing past 2 pi instead of wrapping.
void WavelensComponent::buildEditorsAndTabs ()
{
    auto addTab = [this] (const char* caption, XyModeEditor* xy, SliceModeEditor* slice, float angle)
    { tabs.add (new WavelensTab (this, caption, xy, slice, false, angle)); };
    // Appends editor and name together so that sliceEditors and sliceEditorNames stay parallel by
    // index, and hands the editor back so that the call can sit inside an addTab argument.
    auto addSlice = [this] (SliceModeEditor* slice, const char* name)
    {
        sliceEditors.add (slice);
        sliceEditorNames.add (name);
        return slice;
    };

    auto* intonix = new XyModeEditorIntonix ();
    xyEditors.add (intonix);
    // Having no slice editor, this tab makes setActiveEditors leave sequence mode; ENVELOPE does
    // the same.
    addTab ("INTONIX", intonix, nullptr, 4.5160398f);

    auto* time = new XyModeEditorTime ();
    xyEditors.add (time);
    addTab ("TIME", time, addSlice (new SliceModeEditorResampling ("editLoop.resamplingRatio", this), "Time FX"), 4.9087391f);

    // One XY editor serves two tabs here. It enters xyEditors once, so it is attached and reset
    // once; PITCH and FORMANT open different slice editors, but outside sequence mode both light
    // up together.
    XyModeEditor* pitchFormant = new XyModeEditorPitchFormant (); xyEditors.add (pitchFormant);
    addTab ("PITCH", pitchFormant, addSlice (new SliceModeEditorPitch ("editLoop.pitchSemitones", this), "Pitch"), 5.3014383f);
    addTab ("FORMANT", pitchFormant, addSlice (new SliceModeEditorFormant ("editLoop.formantFactor", this), "Formant"), 5.6941376f);

    XyModeEditor* volumePan = new XyModeEditorVolumePan (); xyEditors.add (volumePan);
    auto* gain = addSlice (new SliceModeEditor ("editLoop.gain", this), "Volume");
    // The defaults are the pair that VOLUME opens, so EDIT or SEQUENCE pressed on the bare
    // waveform lights that tab too.
    defaultXyEditor = volumePan;
    defaultSliceEditor = gain;
    addTab ("VOLUME", volumePan, gain, 6.0868368f);
    addTab ("PANORAMA", volumePan, addSlice (new SliceModeEditor ("editLoop.balance", this), "Panorama"), 6.4795361f);

    XyModeEditor* filter = new XyModeEditorCutoffResonance (); xyEditors.add (filter);
    addTab ("CUTOFF", filter, addSlice (new SliceModeEditorCutoff ("editLoop.filterFrequency", this), "Cutoff"), 6.8722353f);
    addTab ("RESONANCE", filter, addSlice (new SliceModeEditorResonance ("editLoop.filterQ", this), "Resonance"), 7.2649345f);

    XyModeEditor* reverse = new XyModeEditorReverse (); xyEditors.add (reverse);
    addTab ("REVERSE", reverse, addSlice (new SliceModeEditorReverse ("editLoop.reverse", this), "Reverse"), 7.6576338f);

    auto* envelope = new XyModeEditorEnvelope ();
    xyEditors.add (envelope);
    addTab ("ENVELOPE", envelope, nullptr, 8.0503330f);

    const auto addAction = [this] (WavelensTab* tab, const juce::String& tooltip)
    {
        tab->setTooltip (tooltip);
        tabs.add (tab);
    };
    addAction (new ResetActiveParamTab (this, "RESET PAR", nullptr, nullptr, true, 8.6393814f), SonivoTooltips::tooltipResetParameter);
    addAction (new SequenceTab (this, "SEQUENCE", nullptr, nullptr, true, 9.0320807f), SonivoTooltips::tooltipSequenceTab);
    addAction (new BackToWaveformTab (this, "WAVELENS", nullptr, nullptr, true, 9.4247799f), SonivoTooltips::tooltipWaveformTab);
    addAction (new EditTab (this, "EDIT", nullptr, nullptr, true, 9.8174791f), SonivoTooltips::tooltipEditTab);
    addAction (new ResetAllParamsTab (this, "RESET ALL", nullptr, nullptr, true, 10.2101784f), SonivoTooltips::tooltipResetAll);

    for (auto* tab : tabs)
        addAndMakeVisible (tab);
    // Added after the tabs, the editors lie in front of them, and addChildComponent leaves them
    // hidden until setActiveEditors shows one.
    for (auto* editor : xyEditors)
        addChildComponent (editor);
    for (auto* editor : sliceEditors)
        addChildComponent (editor);
}

void WavelensComponent::attachEditors (tvnControllableToolbox::ControllableComponentConnector& connector,
                                       SonivoPlayerInstance& instance)
{
    // Hidden editors are attached as well, so opening a tab later needs no binding step.
    for (auto* editor : xyEditors)
        editor->attachToLoop (connector, instance);
    for (auto* editor : sliceEditors)
        editor->attachToLoop (connector, instance);
}

void WavelensComponent::layOutEditors (juce::Rectangle<int> lens)
{
    for (auto* editor : xyEditors)
        editor->setBounds (lens);
    for (auto* editor : sliceEditors)
        editor->setBounds (lens);
}

namespace
{
/** The trigger-sync grid, which the master chain holds. */
Parameter* findTriggerSyncSnapMode (SonivoEngine& engine)
{
    // The master path is tried first and the bare name second. The result can still be null, in
    // which case snapModeSource goes on to its other candidates.
    auto* root = engine.getControllable ();
    if (auto* p = root->findParameter ("master.triggerSyncSnapMode"))
        return p;
    return root->findParameter ("triggerSyncSnapMode");
}

// Matching the end of the name accepts both paths that findTriggerSyncSnapMode looks up.
bool isTriggerSyncSnapMode (Parameter* p) { return p->getName ().endsWith ("triggerSyncSnapMode"); }
} // namespace

Parameter* WavelensComponent::snapModeSource () const
{
    if (engine == nullptr)
        return nullptr;
    if (auto* main = findParentComponentOfClass<SonivoMainComponent> ())
        if (main->screenFlags[SonivoMainComponent::browserBit] && ! main->screenFlags[SonivoMainComponent::wavelensBit])
            if (auto* sync = findTriggerSyncSnapMode (*engine))
                return sync;
    // A slice editor without a snap mode parameter of its own falls back to the loop's mode, even
    // in sequence mode.
    if (activeSliceEditor != nullptr && sequenceMode && activeSliceEditor->getSnapModeParameter () != nullptr)
        return activeSliceEditor->getSnapModeParameter ();
    return loopSnapMode.get ();
}

// Hands the grid held by activeSnapMode to the other slice editors. The source only decides
// whether to spread and which editor to skip; the value written comes from activeSnapMode, so that
// must be up to date before the call.
void WavelensComponent::spreadSnapMode (Parameter* source)
{
    if (source == nullptr || engine == nullptr)
        return;
    // Neither the trigger-sync grid nor "off" is spread; the slice editors keep their own grids
    // then.
    if (isTriggerSyncSnapMode (source) || source->getValue ()->getAsInt () == SnapModeValueConverter::snapModeOff)
        return;
    // Only editors whose slices are all still at the default take the new grid: a sequence
    // already drawn keeps the slicing it was drawn on.
    for (auto* editor : sliceEditors)
    {
        auto* slices = editor->getSlicesParameter ();
        auto* mode = editor->getSnapModeParameter ();
        if (slices == nullptr || mode == nullptr || mode == source)
            continue;
        // The exact comparison suits the resets, which assign the default itself to the items.
        // With default 0, a list of 0, 0, 0.5 ends as false; an empty list counts as untouched.
        bool untouched = true;
        const double defaultValue = slices->getDefaultValue ()->getAsDouble ();
        for (auto* item : slices->getValueList ()->getItems ())
            untouched = untouched && item->getAsDouble () == defaultValue;
        if (untouched)
            mode->getValue ()->setFromString (activeSnapMode.def->getValue ()->toString ());
    }
}

// Two nulls mean the bare waveform. They leave sequenceMode as it was, so the next tab with a
// slice editor opens in the mode last used.
void WavelensComponent::setActiveEditors (XyModeEditor* xy, SliceModeEditor* slice)
{
    activeXyEditor = xy;
    activeSliceEditor = slice;
    // Has to come before the choice below, which reads the flag: pressing INTONIX in sequence mode
    // gives an XY editor and no slice editor, so the flag drops and the first branch shows the XY
    // editor.
    if (slice == nullptr && xy != nullptr && sequenceMode)
        sequenceMode = false;

    for (auto* editor : xyEditors)
        editor->setVisible (false);
    for (auto* editor : sliceEditors)
        editor->setVisible (false);

    // A pair shows its slice editor in sequence mode and its XY editor otherwise; a slice editor
    // given alone shows in either mode. The last branch is reached only when both are null, so
    // nothing is shown there and the looking glass hides too.
    juce::Component* shown = nullptr;
    if (xy != nullptr && ! sequenceMode)
        shown = activeXyEditor;
    else if (activeSliceEditor != nullptr)
        shown = activeSliceEditor;
    else
        shown = activeXyEditor;
    if (shown != nullptr)
        shown->setVisible (true);
    lookingGlassLayer->setVisible (shown != nullptr);

    // Runs after the fields are settled, because snapModeSource reads activeSliceEditor and
    // sequenceMode.
    takeSnapModeFrom (snapModeSource ());
    repaint ();
}

void WavelensComponent::resetEditors ()
{
    for (auto* editor : xyEditors)
    {
        editor->valuesChanged ();
        for (auto* p : {editor->getXAxis ().parameter.get (), editor->getYAxis ().parameter.get ()})
            if (p != nullptr)
            {
                // The edited loop must hold the default before the copy below, which passes on
                // what it finds there.
                p->getValue ()->assign (*p->getDefaultValue ());
                editor->parameterEdited (p);
                copyToMultiSelectionParameters (p);
            }
    }
    for (auto* editor : sliceEditors)
        if (auto* slices = editor->getSlicesParameter ())
        {
            // Items are overwritten in place, so the list keeps its length: 16 slices stay 16, all
            // at the default. The editor is notified once after the loop, not per item.
            for (auto* item : slices->getValueList ()->getItems ())
                item->assign (*slices->getDefaultValue ());
            editor->sliceValueChanged ();
            copyToMultiSelectionParameters (slices);
        }
}
