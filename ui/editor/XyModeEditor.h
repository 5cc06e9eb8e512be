#pragma once

#include "controllable/api/AutomationNormalizer.h"
#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/toolbox/ControllableComponentConnector.h"
#include "ui/editor/LoopParameterWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoPlayerInstance;

/** Edits one or two whole-loop parameters of the edited loop ("editLoop." paths) by dragging a
    marker in a square pad: the horizontal position sets X, the vertical one (bottom to top) Y.
    An empty Y path makes a one-axis editor whose marker stays on the bottom edge.

    Values go through automation normalisers and are written through the loop parameter
    writer found among the ancestors, so every selected loop gets the same value; a host sees
    one change gesture per drag. Subclasses change drawing, texts, normalisers and bindings
    through the virtual operations.

    Lifecycle: unbound after construction; attachToLoop binds it once, before it is shown.
    The connector's disconnectAll removes the recorded listener bindings; the destructor also
    leaves the listener lists, since the parameters outlive the editor.
    Threads: message thread only. */
class XyModeEditor : public juce::Component, public tvnControllableAPI::ParameterChangeListener
{
public:
    struct Axis
    {
        juce::String path;
        juce::String caption;
        tvnControllableAPI::Parameter::Ptr parameter;
        float value = -1.0f;
        float minimum = -1.0f;
        float maximum = -1.0f;
        std::unique_ptr<tvnControllableAPI::AutomationNormalizer> normalizer;
    };

    XyModeEditor (const juce::String& xPath, const juce::String& yPath, const juce::String& xName,
                  const juce::String& yName);
    ~XyModeEditor () override;

    virtual void drawPad (juce::Graphics& g, float padSize, float padOrigin);
    virtual juce::Rectangle<float> drawMarker (juce::Graphics& g, float padSize, float padOrigin);
    virtual void parameterEdited (tvnControllableAPI::Parameter* parameter);
    virtual void valuesChanged ();
    virtual juce::Colour getMarkerColour ();
    virtual void getValueTexts (juce::String& xText, juce::String& yText, const float& xNormalised,
                                const float& yNormalised);
    virtual void createNormalizers ();
    virtual void attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                               SonivoPlayerInstance& instance);
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized () override;

    const Axis& getXAxis () const noexcept { return x; }
    const Axis& getYAxis () const noexcept { return y; }
    juce::Rectangle<float> getPadBounds () const noexcept { return padBounds; }
    LoopParameterWriter* getOwner () const noexcept { return owner; }

protected:
    /** The axes' positions in 0..1 (Y 0 without a Y parameter). */
    float normalisedX () const;
    float normalisedY () const;

    /** Binds the axes in root; the work of attachToLoop. */
    void attachToRoot (tvnControllableToolbox::ControllableComponentConnector& connector,
                       tvnControllableAPI::Controllable& root);
    void beginGestures ();
    void endGestures ();

    LoopParameterWriter* owner = nullptr;
    bool drawPadFrame = true;
    juce::Rectangle<float> padBounds;
    juce::Rectangle<float> mouseArea;
    juce::Font valueFont;
    juce::Font captionFont;
    Axis x;
    Axis y;
    tvnControllableAPI::Parameter::Ptr watched1;
    tvnControllableAPI::Parameter::Ptr watched2;

private:
    void bindAxis (Axis& axis, tvnControllableToolbox::ControllableComponentConnector& connector,
                   tvnControllableAPI::Controllable& root);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XyModeEditor)
};
