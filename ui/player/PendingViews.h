#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/ShortcutValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KeyComponent;
class PadComponent;
class SoloMuteComponent;
class SonivoEngine;
class SonivoPlayerInstance;

/** Views of the main window whose own classes are built separately: each stands in under
    its real name and draws that name as a labelled placeholder, so the main component can
    lay them out and show them now.
    Lifecycle: owned by the main component. Threads: message thread only. */
class PendingViewPlaceholder : public juce::Component
{
public:
    explicit PendingViewPlaceholder (const juce::String& viewName);
    void paint (juce::Graphics& g) override;
};

/** The top bar (placeholder). */
class TopBarComponent : public PendingViewPlaceholder
{
public:
    TopBarComponent () : PendingViewPlaceholder ("TopBarComponent") {}
};

/** The library browser screen (placeholder). */
class BrowserScreen : public PendingViewPlaceholder
{
public:
    BrowserScreen () : PendingViewPlaceholder ("BrowserScreen") {}
};

/** The holder of the loop editor (placeholder). */
class WavelensScreen : public PendingViewPlaceholder
{
public:
    WavelensScreen () : PendingViewPlaceholder ("WavelensScreen") { setOpaque (true); }

    /** The engine the loop editor works on; set by the component connector. */
    SonivoEngine* engine = nullptr;
};

/** The grid of keys or pads of all loops (placeholder): holds the loop components, the
    selection and the mapping mode that the loop components use. */
class LoopsViewComponent : public PendingViewPlaceholder,
                           public tvnControllableAPI::ParameterChangeListener,
                           public juce::ChangeBroadcaster
{
public:
    LoopsViewComponent ();
    ~LoopsViewComponent () override;

    void parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override {}

    /** The selection becomes the loop alone and it becomes the edited loop; -1 clears it. */
    void selectLoop (int loopIndex);
    void addLoopToSelection (int loopIndex, bool sendChange, bool makeEditLoop, bool repaintSelection);
    virtual bool isLoopSelected (int loopIndex) { return selection.contains (loopIndex); }
    /** Clicks with modifiers; true when handled. */
    virtual bool handleLoopMouseEvent (int loopIndex, const juce::MouseEvent& event);
    void updateInfoOverlay () {}

    /** The choice index of "mappingMode". */
    int getMappingMode () const;
    void setMappingMode (int choiceIndex);

    int viewMode = 0;
    SonivoPlayerInstance* instance = nullptr;
    tvnControllableLib::IntShortcutValue editLoopIndexValue;
    juce::Array<int> selection;
    juce::Array<SoloMuteComponent*> soloMuteComponents;
    juce::Array<KeyComponent*> keyComponents;
    juce::Array<PadComponent*> padComponents;
    tvnControllableHandle::StringParamDefHandle mappingMode{"mappingMode"};
    tvnControllableAPI::Parameter* triggerPlayModeParameter = nullptr;
};

/** Repaints a loop component's bounds grown by one pixel, clipped to the view. */
void repaintLoopArea (LoopsViewComponent& view, juce::Rectangle<int> bounds);

/** The small keyboard choosing the octave shown in pad view (placeholder): it owns its int
    parameter "selectedViewOctave". */
class OctaveSelector : public PendingViewPlaceholder, public juce::SettableTooltipClient
{
public:
    OctaveSelector () : PendingViewPlaceholder ("OctaveSelector") {}
};
