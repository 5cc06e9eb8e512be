#pragma once

#include "controllable/api/Controllable.h"
#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/lib/ShortcutValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LoopsViewComponent;
class SonivoLoop;
class SonivoPlayerInstance;

/** One loop slot of the loops view and the common base of its keys and pads. It mirrors its
    loop's state through shortcut values, starts and stops the loop from the mouse (through the
    loop's trigger request, which the audio thread applies at its next block), starts the drag
    of a loaded loop onto another loop, flags the loops a hovering drag would fill and accepts
    drops of library samples, userbanks, userbank samples and loops.

    It does not draw: the subclasses paint dropHighlight, whiteKey and the mirrored values.

    Lifecycle: created by the component connector when it wires the loops view, which owns it;
    the engine and the player instance outlive it. It joins the listener lists of its loop's
    parameters at construction and leaves them in its destructor.
    Threads: message thread only; the shortcut values are read without locks. */
class BaseLoopComponent : public juce::Component,
                          public tvnControllableAPI::ParameterChangeListener,
                          public juce::DragAndDropTarget
{
public:
    using Parameter = tvnControllableAPI::Parameter;

    /** The loop index must be below the engine's loop count. */
    BaseLoopComponent (int loopIndex, SonivoPlayerInstance& player, LoopsViewComponent& owner);
    ~BaseLoopComponent () override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;

    void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter) override;

    /** Asks the loops view to repaint this component; pads add their own refresh. */
    virtual void updateState ();

    bool isSoloed () const noexcept { return soloed.get (); }
    bool isMuted () const noexcept { return muted.get (); }
    bool isReversed () const noexcept { return globalReverse.get (); }
    bool hasSample () const noexcept { return totalLength.get () > 0; }
    bool isEditedLoop () const noexcept { return editLoopIndex.get () == loopIndex; }

    /** Flags (or unflags) the loop components that a drop of the source's loop would fill,
        by the loops view's mapping mode. */
    void setDropHighlight (BaseLoopComponent* source, bool on);

    /** Sets dropHighlight of the loop at index in the loops view's current component list
        and repaints it; indices outside the list are skipped. */
    void flagLoop (int index, bool on);

    int getLoopIndex () const noexcept { return loopIndex; }

    const int loopIndex;
    bool whiteKey = false;
    bool dropHighlight = false;
    SonivoLoop* loop = nullptr;
    SonivoPlayerInstance& player;
    LoopsViewComponent& owner;
    tvnControllableLib::BoolShortcutValue triggerPlayMode;
    tvnControllableLib::BoolShortcutValue playing;
    tvnControllableLib::BoolShortcutValue trigger;
    tvnControllableLib::BoolShortcutValue soloed;
    tvnControllableLib::BoolShortcutValue muted;
    tvnControllableLib::BoolShortcutValue loading;
    tvnControllableLib::BoolShortcutValue rendering;
    tvnControllableLib::BoolShortcutValue globalReverse;
    tvnControllableLib::IntShortcutValue totalLength;
    tvnControllableLib::IntShortcutValue editLoopIndex;
    Parameter* colourCode = nullptr;

private:
    /** The parameters this component listens to, left again in the destructor. */
    juce::Array<Parameter*> listened;

    void listenAndBind (tvnControllableAPI::Controllable* owner, const char* name,
                        tvnControllableLib::BoolShortcutValue* boolValue,
                        tvnControllableLib::IntShortcutValue* intValue);
    /** The mapping mode's choice index (0 "Standard" when there is none). */
    int getMappingMode () const;
    int getSliceCount (int loopIndex) const;
    int getNumLoops () const;
    void flagForDescription (const SourceDetails& details, bool on);

    JUCE_DECLARE_NON_COPYABLE (BaseLoopComponent)
};

/** Replaces the path by the outline of the text on one line in the bold monospaced face, scaled
    to heightFraction of the area's height and placed inside the area shrunk by margin (a
    fraction of its width and height on each side) by the justification flags. */
void createTextOutlinePath (juce::Path& path, const juce::String& text, int justificationFlags,
                            juce::Rectangle<float> area, float margin, float heightFraction);
