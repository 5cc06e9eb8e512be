#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/ShortcutValues.h"
#include "ui/editor/LoopParameterWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SonivoEngine;
class SonivoPlayerInstance;
class LoopsViewComponent;
class KeyAssignmentArea;
class WavelensCursor;
class WavelensScreen;
class LoopRange;
class LoopRangeMarker;
class SnapMarks;
class LookingGlassLayer;
class TriggerSwitchButton;
class XyModeEditor;
class SliceModeEditor;
namespace tvnControllableToolbox
{
class ControllableComponentConnector;
}

/** The round loop editor of the edited loop (the loop that "editLoop." paths address): the
    loop's sample as a ring waveform, the pending loop range with its two handles, the snap
    marks, the play cursor and the trigger switch in the centre. Dragging a handle sets the
    range's begin or length; dragging elsewhere on the lens rotates the whole range; positions
    snap to the loop's snap times. Every write reaches the edited loop first and then the same
    parameter of each other selected loop (the multi-selection writes below).

    It is not the holder of the editor (the Wavelens screen is) and it does not own the
    selection (the loops view does).

    Lifecycle: built without an engine and inert (mouse input and notifications are ignored)
    until bind, which the component connector runs once through the Wavelens screen. It leaves
    every listener list it joined when it is destroyed.
    Threads: message thread only. */
class WavelensComponent : public juce::Component,
                          public tvnControllableAPI::ParameterChangeListener,
                          public LoopParameterWriter
{
public:
    using Parameter = tvnControllableAPI::Parameter;
    using ParameterPtr = juce::ReferenceCountedObjectPtr<Parameter>;

    WavelensComponent ();
    ~WavelensComponent () override;

    /** Creates an editor inside the screen and hands the screen the steps that bind it and
        reset its parameters. The plug-in side calls this on the main view's Wavelens screen. */
    static void installInto (WavelensScreen& screen);

    /** Looks up the edited loop's parameters, listens to them and binds the children; the
        loops view of the main view above this component becomes the selection source. A
        second call changes nothing. */
    void bind (tvnControllableToolbox::ControllableComponentConnector& connector,
               SonivoPlayerInstance& instance);
    bool isBound () const noexcept { return engine != nullptr; }

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    /** Swallowed: a wheel over the lens must not scroll the views behind it. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized () override;
    void parameterChanged (const ParameterPtr& parameter) override;

    /** Redraws the edited loop's ring waveform into the cached image and repaints. */
    void renderWaveformImage ();

    /** The fraction of the ring at a position relative to the lens square, snapped to the
        nearest of the loop's snap times above and below it; 1.0 is reported as 0.0. The angle
        is taken in single precision; a snapped result is the snap time itself, unrounded, so
        that a handle dropped on the other handle's snap position meets it exactly. */
    double positionToFraction (juce::Point<float> positionInLens) const;
    /** The snapping rule on its own: walks the snap times in list order and takes, at the
        first one above raw, the nearer of it and the one before (a tie keeps the one before);
        with none above, raw itself; 1.0 becomes 0.0. */
    static double snapFraction (float raw, const juce::Array<double>& snapTimes);

    //==============================================================================
    // Writes that reach the edited loop and, in selection order, every other selected loop.

    /** Calls back once per selected loop other than the edited one, with that loop's
        parameter of the same name ("editLoop.x" becomes "loopN.x"); never for parameter. */
    void forEachMultiSelectionParameter (Parameter* parameter,
                                         const std::function<void (Parameter*)>& callback);
    void setLoopParameterValue (Parameter* parameter, const double& value) override;
    void setLoopParameterValue (Parameter* parameter, const bool& value) override;
    /** Each loop's parameter takes entry index of its own choices. */
    void setLoopParameterChoiceIndex (Parameter* parameter, int index) override;
    /** Copies the edited loop's value list (when it has entries) or value to the selection. */
    void copyToMultiSelectionParameters (Parameter* parameter) override;
    /** Restores the loop range (begin 0, length 1) on the edited loop and the selection, then
        marks the edit complete. The editors' own parameters join as the editors do. */
    void resetAllParameters ();
    /** Writes true to "editLoop.adjusting" of the edited loop and the selection. */
    void markAdjusting () override;

    //==============================================================================
    // Children (owned) and what they read.
    WavelensCursor* cursor = nullptr;
    LoopRange* loopRange = nullptr;
    LoopRangeMarker* beginMarker = nullptr;
    LoopRangeMarker* endMarker = nullptr;
    SnapMarks* snapMarks = nullptr;
    LookingGlassLayer* lookingGlassLayer = nullptr;
    TriggerSwitchButton* triggerSwitchButton = nullptr;
    juce::Array<juce::Component*> tabs;
    juce::Array<XyModeEditor*> xyEditors;
    juce::Array<SliceModeEditor*> sliceEditors;
    XyModeEditor* activeXyEditor = nullptr;
    SliceModeEditor* activeSliceEditor = nullptr;
    /** Opened by "EDIT" and "SEQUENCE" when nothing is open: volume/panorama and gain. */
    XyModeEditor* defaultXyEditor = nullptr;
    SliceModeEditor* defaultSliceEditor = nullptr;

    /** Opens a tab's editors (both null: the waveform alone); an XY editor without a slice
        editor leaves sequence mode. At most one editor is visible, the looking glass with it. */
    void setActiveEditors (XyModeEditor* xy, SliceModeEditor* slice);
    /** The snap mode "activeSnapMode" stands for: the trigger-sync one while only the browser
        shows, the open slice editor's in sequence mode, else the loop's. */
    Parameter* snapModeSource () const;
    bool sequenceMode = false;
    juce::StringArray sliceEditorNames;

    tvnControllableLib::IntShortcutValue editLoopIndexValue;
    LoopsViewComponent* loopSelection = nullptr;
    SonivoEngine* engine = nullptr;

    ParameterPtr loopSnapTimes, loopSnapMode, nextBeginLoop, nextEndLoop, nextLoopLength;
    ParameterPtr beginLoopFraction, endLoopFraction, reverseSnapTimes, reverseSlices,
        globalReverse, adjusting;
    tvnControllableHandle::StringParamDefHandle activeSnapMode{"activeSnapMode"};

    bool draggingRange = false;
    Parameter* dragTarget = nullptr;
    double lastDragFraction = -1.0;

    juce::Image waveformImage;

private:
    // The editors and tabs (built, bound, laid out, given snap modes and reset beside their
    // classes).
    void buildEditorsAndTabs ();
    void attachEditors (tvnControllableToolbox::ControllableComponentConnector& connector,
                        SonivoPlayerInstance& instance);
    void layOutEditors (juce::Rectangle<int> lens);
    void spreadSnapMode (Parameter* source);
    void resetEditors ();

    juce::Rectangle<int> lensBounds () const;
    float distanceFromLensCentre (const juce::MouseEvent& e) const;
    void handleRangeDrag (const juce::MouseEvent& e, bool click);
    void writeWithSelection (Parameter* parameter, const std::function<void (Parameter*)>& write);
    void copySnapModeFromLoop ();
    /** "activeSnapMode" takes a copy of the source's choices and then its value. */
    void takeSnapModeFrom (Parameter* source);
    /** Binds the key area's snap selector to "activeSnapMode" (once). */
    void bindSnapSelector (tvnControllableToolbox::ControllableComponentConnector& connector,
                           KeyAssignmentArea& area);

    ParameterPtr editLoopIndexParameter, rendering;
    /** True while "activeSnapMode" copies its source's entries and value. */
    bool copyingSnapMode = false;
    /** Parameters this component listens to (message-thread list), left when destroyed. */
    juce::ReferenceCountedArray<Parameter> listenedTo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavelensComponent)
};
