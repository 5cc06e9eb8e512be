#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/ShortcutValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SonivoPlayerInstance;
class SonivoEngine;
class SharedXmlDocument;
class LoopInfoComponent;
class BaseLoopComponent;
class KeyComponent;
class PadComponent;
class SoloMuteComponent;
namespace tvnControllableAPI
{
class Parameter;
}

/** The grid of the engine's 72 loop slots in the middle of the key assignment area: each loop
    shown either as a key of an on-screen keyboard (key view) or as a pad (pad view). The view
    owns the loop selection (an ordered list of loop indices whose first entry is the loop
    that single-loop commands use) and keeps "editLoopIndex" in step with it, carries out the
    loop commands as a command target, lays out its loop components and shows a hint while
    the visible loops are all empty.

    It is not the loop components themselves: the keys, pads and solo and mute columns are
    built by whoever connects the view to a player instance and handed over with
    addLoopComponents, one triple per loop in loop order.

    Lifecycle: built without a player instance; connect hands it the instance, binds the edit
    loop and makes the view listen to "editLoopIndex" and "master.triggerPlayMode" until it is
    destroyed. Children (loop components, loop info, hint overlay) are deleted with the view.
    Threads: message thread only. */
class LoopsViewComponent : public juce::Component,
                           public tvnControllableAPI::ParameterChangeListener,
                           public juce::ApplicationCommandTarget,
                           public juce::ChangeBroadcaster
{
public:
    /** The translucent hint "DRAG FOLDER / LOOP HERE" over the whole view; it takes no
        clicks, so drops and clicks reach the loop components below it. */
    class InfoOverlay : public juce::Component
    {
    public:
        static constexpr const char* hintText = "DRAG FOLDER / LOOP HERE";

        void paint (juce::Graphics& g) override;

        /** The monospaced font of the hint: 0.6 of the overlay's height, smaller when the
            whole hint would not fit its line (0.8 of the width, squeezed to 0.7 at most). */
        static juce::Font getHintFont (float width, float height);
    };

    enum CommandIds
    {
        loadSampleCommand = 10000,
        loadFolderCommand = 10001,
        clearSelectedKeysCommand = 10010,
        clearKeyboardHalfCommand = 10011,
        clearAllCommand = 10012,
        vivaroNormalCommand = 10013,
        vivaroWideCommand = 10014,
        exportOriginalCommand = 10020,
        exportModifiedCommand = 10021,
        sampleInBrowserCommand = 10030,
        copySettingsCommand = 10040,
        pasteSettingsCommand = 10041,
        firstColourMenuResult = 10100
    };

    /** What the file chooser returns: the chosen file or folder, or a non-existent file when
        the user cancelled. */
    using FileChooserRunner = std::function<juce::File (const juce::String& title,
                                                        const juce::File& initialFolder,
                                                        const juce::String& pattern,
                                                        bool chooseFolder)>;
    /** Shows the loop context menu for a loop and returns the chosen result (0: none). */
    using LoopMenuRunner = std::function<int (LoopsViewComponent& view, int loopIndex)>;

    LoopsViewComponent ();
    ~LoopsViewComponent () override;

    /** Binds the view to a player instance: the edit loop, the two parameters it listens to
        and its registration as command target. Once only. */
    void connect (SonivoPlayerInstance& playerInstance);
    /** Appends the components of the next loop (each added as a hidden child; white keys go
        to the back so that black keys lie over them). */
    void addLoopComponents (KeyComponent* key, SoloMuteComponent* soloMute, PadComponent* pad);

    /** Makes loopIndex the only selected loop and the edit loop; a negative index clears the
        selection. An index at or past the loop count selects nothing and leaves the edit
        loop. */
    void selectLoop (int loopIndex);
    virtual void loopPressed (int loopIndex) { selectLoop (loopIndex); }
    void addLoopToSelection (int loopIndex, bool sendChangeMessage, bool makeEditLoop,
                             bool repaintSelection);
    void removeLoopFromSelection (int loopIndex);
    virtual bool isLoopSelected (int loopIndex) { return selection.contains (loopIndex); }
    /** Modifier and popup clicks that a loop component passes on; true when handled. */
    virtual bool handleLoopMouseEvent (int loopIndex, const juce::MouseEvent& event);
    const juce::Array<int>& getSelection () const noexcept { return selection; }

    /** The choice index of "mappingMode" (0 "Standard", 1 "Chromatic", 2 "Slices",
        3 "Sampler"). */
    int getMappingMode () const;
    void setMappingMode (int choiceIndex);

    /** Shows the hint overlay exactly when every loop of the current view's first row is
        empty. */
    void updateInfoOverlay ();
    /** Applies a colour menu result (10100 + palette index) to the selected loops. */
    void applyColourMenuResult (int menuResult);
    /** The main menu's item handler: a key-colour item (10100 + palette index) colours the
        selected loops as applyColourMenuResult does; any other id changes nothing. */
    void updateLoopComponent (int menuItemId) { applyColourMenuResult (menuItemId); }

    void setNumLoopsPerRow (int view, int n);
    void setNumRows (int view, int n);
    void setOffset (int view, int offset);
    /** 0: key view, 1: pad view; hides the old view's components and shows the new ones. */
    void setViewMode (int mode);
    int getViewMode () const noexcept { return viewMode; }

    void repaintLoop (int loopIndex);

    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;

    juce::ApplicationCommandTarget* getNextCommandTarget () override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void paintOverChildren (juce::Graphics& g) override;
    void resized () override;

    /** The key colours offered by the colour menu, in menu order (the process-wide key
        colour palette). */
    static juce::Array<juce::Colour> getKeyColourPalette ();

    /** The loop context menu: the loop command submenus ("Clear", "Export", "Show", "Key
        Settings") over the instance's command manager, then "Colour" with the palette's
        items 10100 and up. Empty before connect. */
    juce::PopupMenu buildLoopMenu ();

    SonivoEngine* getEngine () const noexcept;

    int viewMode = 0;
    SonivoPlayerInstance* instance = nullptr;
    LoopInfoComponent* loopInfo = nullptr;
    tvnControllableLib::IntShortcutValue editLoopIndexValue;
    juce::Array<int> selection;
    juce::Array<SoloMuteComponent*> soloMuteComponents;
    juce::Array<KeyComponent*> keyComponents;
    juce::Array<PadComponent*> padComponents;
    juce::ValueTree keyViewSettings{"KeyViewSettings"};
    juce::ValueTree padViewSettings{"PadViewSettings"};
    tvnControllableHandle::StringParamDefHandle mappingMode{"mappingMode"};
    tvnControllableAPI::Parameter* triggerPlayModeParameter = nullptr;
    juce::ReferenceCountedObjectPtr<SharedXmlDocument> copiedSettings;
    InfoOverlay* infoOverlay = nullptr;

    /** The modal parts, replaceable by tests; by default the real JUCE chooser and menu. */
    FileChooserRunner chooseFile;
    LoopMenuRunner showLoopMenu;

private:
    tvnControllableAPI::Parameter* editLoopIndexParameter = nullptr;

    void setEditLoop (int loopIndex);
    int getFirstSelectedLoop () const { return selection.isEmpty () ? 0 : selection.getFirst (); }
    BaseLoopComponent* getLoopComponent (int loopIndex) const;
    juce::Array<juce::Component*> getCurrentComponents () const;
    void performClearKeys (const juce::String& name, const juce::Array<int>& loops);
    bool performLoadSample ();
    bool performLoadFolder ();
    bool performCopySettings ();
    void performPasteSettings ();
    void performSampleInBrowser ();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopsViewComponent)
};

/** Repaints a loop component's bounds grown by 1 pixel (its outline lies on its edge),
    clipped to the view, then updates the view's hint overlay. */
void repaintLoopArea (LoopsViewComponent& view, juce::Rectangle<int> bounds);

/** The engine's "editLoopIndex" parameter. */
tvnControllableAPI::Parameter* getEditLoopIndexParameter (SonivoEngine& engine);
