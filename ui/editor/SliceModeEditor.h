#pragma once

#include "controllable/api/AutomationNormalizer.h"
#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/toolbox/ControllableComponentConnector.h"
#include "ui/editor/LoopParameterWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoPlayerInstance;

/** Edits one per-slice parameter of the edited loop: the slices are drawn as the sectors of a
    ring, clockwise from twelve o'clock, reaching outward as far as their values. Pressing on a
    slice's handle and dragging moves that slice alone along its radius; pressing elsewhere
    draws, sweeping round the ring fills the skipped slices in between.

    It reads and writes the ".slices" parameter under its path, and on release copies it with
    ".snapTimes" and ".snapMode" to every selected loop through its owner. This base edits gain
    and balance (values shown in per cent); the subclasses change the normaliser, texts and
    colours.

    Lifecycle: created by the Wavelens editor, hidden until its tab opens it, attached once by
    the component connector. It leaves every listener list it joined when destroyed.
    Threads: message thread only; painting reads only cached normalised values. */
class SliceModeEditor : public juce::Component, public tvnControllableAPI::ParameterChangeListener
{
public:
    SliceModeEditor (const juce::String& path, LoopParameterWriter* owner);
    ~SliceModeEditor () override;

    virtual void attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                               SonivoPlayerInstance& instance);
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;
    virtual void createNormalizer ();
    virtual float normaliseValue (tvnControllableAPI::ParameterValue& value);
    virtual juce::Colour getHandleColour ();
    virtual juce::String getValueText (tvnControllableAPI::ParameterValue& value);
    virtual void sliceValueChanged ();
    virtual float getDisplayedValue (int slice);
    virtual void setSliceValue (int slice, double value);
    virtual tvnControllableAPI::ParameterValue::Ptr getSliceValue (int slice);
    virtual bool isReversed ();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized () override;

    /** Re-reads the slice values; true when the count or a normalised value changed. */
    bool refreshValues ();

    const juce::String& getPath () const noexcept { return path; }
    tvnControllableAPI::Parameter* getSlicesParameter () const noexcept { return slicesParameter.get (); }
    tvnControllableAPI::Parameter* getSnapModeParameter () const noexcept { return snapModeParameter.get (); }
    const juce::String& getValueTextShown () const noexcept { return valueText; }
    juce::Point<int> getValuePosition () const noexcept { return valuePosition; }
    int getNumSlices () const;

    /** The slice under a point (-1 without slices) and the point's radial value in 0..1. */
    int sliceAt (juce::Point<float> p) const;
    float radialValueAt (juce::Point<float> p) const;

    /** The value bubble's box for the current text and anchor. */
    juce::Rectangle<int> getValueBubbleBounds () const;

protected:
    /** Binds slices, snap times and snap mode under the path in root; the work of
        attachToLoop, on the engine's root controllable. */
    virtual void attachToRoot (tvnControllableToolbox::ControllableComponentConnector& connector,
                       tvnControllableAPI::Controllable& root);
    /** Looks a parameter up, listens to it and records the binding. */
    tvnControllableAPI::Parameter::Ptr listenTo (tvnControllableToolbox::ControllableComponentConnector& connector,
                                                 tvnControllableAPI::Controllable& root, const juce::String& name);
    void copySlicesToSelection ();

    /** What the pitch and formant editors add: they follow the loop's adjusting and rendering
        flags and find its global reverse flag (returned, not listened to). */
    tvnControllableAPI::Parameter* attachAdjusting (tvnControllableToolbox::ControllableComponentConnector& connector,
                                                    tvnControllableAPI::Controllable& root);
    /** The darker handle while the loop adjusts or renders or the mouse is down. */
    juce::Colour adjustingHandleColour ();

    LoopParameterWriter* owner;
    juce::String path;
    double innerSize = 0.12;
    double outerSize = 0.83;
    double valueOffset = 0.025;
    double gap = 0.025;
    double minimum = 0.0;
    double maximum = 1.0;
    tvnControllableAPI::Parameter::Ptr slicesParameter, snapTimesParameter, snapModeParameter;
    juce::Array<float> values;
    bool radialDrag = false;
    int dragSlice = -1;
    std::unique_ptr<tvnControllableAPI::AutomationNormalizer> normalizer;
    tvnControllableAPI::Parameter::Ptr adjustingParameter, renderingParameter;
    juce::Font font;
    juce::String valueText;
    juce::Point<int> valuePosition;

private:
    float denormalised (float normalised) const;
    juce::Array<tvnControllableAPI::Parameter*> listenedTo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliceModeEditor)
};
