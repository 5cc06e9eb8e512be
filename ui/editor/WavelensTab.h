#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class WavelensComponent;
class XyModeEditor;
class SliceModeEditor;

/** One tab of the ring round the Wavelens editor's lens: a curved segment of the rim with
    its caption bent along the curve. A parameter tab opens its XY editor (or, in sequence
    mode, its slice editor); a click on the open tab closes it. The action tabs below derive
    from ParameterEditorTab and switch modes or reset values.

    Every tab gets the same square round the lens and draws, and answers clicks in, only its
    own segment.
    Lifecycle: created and owned by the Wavelens editor, living as long as it.
    Threads: message thread only. */
class WavelensTab : public juce::Component, public juce::SettableTooltipClient
{
public:
    WavelensTab (WavelensComponent* owner, const juce::String& caption, XyModeEditor* xyEditor,
                 SliceModeEditor* sliceEditor, bool isAction, float angle);

    virtual bool isActiveTab ();
    virtual bool isSelectable ();
    virtual bool isHighlighted ();
    virtual void repaintTab ();
    virtual juce::String getCaption ();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized () override;

    float getAngle () const noexcept { return angle; }
    bool isActionTab () const noexcept { return isAction; }
    XyModeEditor* getXyEditor () const noexcept { return xyEditor; }
    SliceModeEditor* getSliceEditor () const noexcept { return sliceEditor; }
    const juce::Path& getShapePath () const noexcept { return shapePath; }
    const juce::Path& getCaptionPath () const noexcept { return captionPath; }

    /** The editor the Wavelens editor shows: in sequence mode its slice editor when set, else
        its XY editor; null while the waveform alone is shown. */
    static juce::Component* shownEditor (const WavelensComponent& owner);

protected:
    WavelensComponent* owner;
    XyModeEditor* xyEditor;
    SliceModeEditor* sliceEditor;
    juce::String caption;
    juce::Path captionPath;
    juce::Path shapePath;
    float angle;
    bool isAction;
    float angularWidth = 0.39269909f;
    bool mouseOver = false;
    juce::Font font;
};

/** The base of the action tabs: each defines its own press. */
class ParameterEditorTab : public WavelensTab
{
public:
    using WavelensTab::WavelensTab;
    void mouseDown (const juce::MouseEvent& e) override = 0;
};

/** "RESET PAR": resets the shown editor's values on the edited loop and the selection; with
    no editor shown, the loop range to the whole sample. */
class ResetActiveParamTab : public ParameterEditorTab
{
public:
    using ParameterEditorTab::ParameterEditorTab;
    void mouseDown (const juce::MouseEvent& e) override;
};

/** "SEQUENCE": opens the slice editor of the open tab (the gain one when none is open);
    unusable while an XY editor without slice editor is open. */
class SequenceTab : public ParameterEditorTab
{
public:
    using ParameterEditorTab::ParameterEditorTab;
    void mouseDown (const juce::MouseEvent& e) override;
    bool isActiveTab () override;
    bool isSelectable () override;
};

/** "WAVELENS": closes the editors. */
class BackToWaveformTab : public ParameterEditorTab
{
public:
    using ParameterEditorTab::ParameterEditorTab;
    void mouseDown (const juce::MouseEvent& e) override;
    bool isActiveTab () override;
};

/** "EDIT": opens the XY editor of the open tab (volume and panorama when none is open). */
class EditTab : public ParameterEditorTab
{
public:
    using ParameterEditorTab::ParameterEditorTab;
    void mouseDown (const juce::MouseEvent& e) override;
    bool isActiveTab () override;
};

/** "RESET ALL": resets every editor's values and the loop range. */
class ResetAllParamsTab : public ParameterEditorTab
{
public:
    using ParameterEditorTab::ParameterEditorTab;
    void mouseDown (const juce::MouseEvent& e) override;
};
