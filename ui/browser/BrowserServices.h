#pragma once

#include "controllable/api/Controllable.h"
#include "controllable/api/ParameterDef.h"
#include "library/database/SonivoSampleLibrary.h"
#include "ui/foundation/layout/Section.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvon
{
class DialogBase;
}

/** What the browser's columns need of the player instance and its main view: the engine's
    root controllable (the view flags and "prelisten.sampleUrl" are found in it by name), the
    sample library, the main view's screens, the runners of modal menus and dialogs, and the
    prelisten chain's current source position.

    PlayerBrowserHost implements it over a player instance; tests script its modal runners. The real runners show the menu and run the dialog
    over the whole main view (placement 36), returning the chosen result.

    Lifecycle: outlives every browser view built on it. Threads: message thread only, except
    where said. */
class BrowserHost
{
public:
    virtual ~BrowserHost () = default;

    virtual tvnControllableAPI::Controllable& getControllable () = 0;

    /** Registers a view parameter in the engine's root controllable, where every view finds
        it by name. */
    virtual void addViewParameter (tvnControllableAPI::ParameterDef* parameter, bool transient) = 0;
    virtual SonivoSampleLibrary* getLibrary () = 0;

    /** Screen 0 is the loop editor screen, 1 the browser screen. */
    virtual void updateScreenLayout (int screen, bool visible) = 0;
    virtual bool isScreenShown (int screen) = 0;

    /** Shows the menu and waits for it; the chosen item id, 0 when dismissed. */
    virtual int runPopupMenu (const juce::PopupMenu& menu) = 0;

    /** Shows the dialog modally over the main view and returns its result; the caller keeps
        ownership and reads the dialog's fields afterwards. */
    virtual int runModalDialog (tarvon::DialogBase& dialog) = 0;

    /** The prelisten chain's current source: its read position and total length in frames;
        false when there is no source. Only used for drawing. */
    virtual bool getPrelistenPosition (juce::int64& position, juce::int64& length) = 0;

    /** Shows the section, which it takes over, as the main view's one non-modal overlay in the
        area that the placement flags select, replacing any previous overlay. Without a main
        view the section is deleted. */
    virtual void showOverlay (tarvon::Layout::Section* section, int placement, bool dimWholeView)
    {
        juce::ignoreUnused (placement, dimWholeView);
        delete section;
    }

    /** Empties the main view's overlay layer, deleting whatever it showed. */
    virtual void clearOverlay () {}

    /** Whether at least one of the engine's loops holds a sample (its loaded-sample text is not
        empty); the userbank menu offers saving only then. */
    virtual bool anyLoopHoldsSample () { return false; }

    /** Has the engine's sample pool write every pooled prepared sample to the disk cache, so
        that a userbank just saved finds its pre-rendered samples again. */
    virtual void saveSamplePoolToDiskCache () {}

    /** The prelisten chain's controllable, holding its own and its sources' parameters
        ("syncToMaster", "pitchSemitones", "intonix.mapPoint0" ...); null without a chain. */
    virtual tvnControllableAPI::Controllable* getPrelistenControllable () { return nullptr; }

    /** Hands the URL to the prelisten chain's loader; the empty URL stops pre-listening. */
    virtual void loadPrelistenSample (const juce::String& url) { juce::ignoreUnused (url); }

    /** Sets the prelisten chain's Intonix analysis parameters for the library's sample with
        the URL; nothing when the library has no such sample. */
    virtual void applyPrelistenIntonixSettings (const juce::String& url)
    {
        juce::ignoreUnused (url);
    }

    /** Asks the loop mixer to recompute the pre-listened sample's playback on its next block
        (the chain's pending-sync flag, which the audio thread clears). */
    virtual void requestPrelistenSync () {}

    /** The loops view's "mappingMode" and the loop editor's "activeSnapMode"; null while the
        view is missing. */
    virtual tvnControllableAPI::Parameter* getMappingModeParameter () { return nullptr; }
    virtual tvnControllableAPI::Parameter* getSnapModeParameter () { return nullptr; }

    /** The loops view's broadcaster, which sends when its loops change; may be null. */
    virtual juce::ChangeBroadcaster* getLoopsViewBroadcaster () { return nullptr; }

    /** The first loop, in index order, that holds no sample; -1 when all do. */
    virtual int findFirstEmptyLoop () { return -1; }

    /** Loads the URL into the loop as one undo step named stepName (formant factor and pitch
        in semitones as the prelisten chain had them) and selects the loop in the loops view. */
    virtual void loadSampleIntoLoop (int loopIndex, const juce::String& url, double formantFactor,
                                     int semitones, const juce::String& stepName)
    {
        juce::ignoreUnused (loopIndex, url, formantFactor, semitones, stepName);
    }
};

/** What the columns hand to the prelisten and sync areas and read back from the prelisten
    area: the selection (URLs and ids in row order), the prelisten on state, and the ids the
    prelisten area holds from the last selection. The prelisten and sync areas implement it
    together; the prelisten area's change broadcaster tells the list area that pre-listening
    was switched on or off.

    Lifecycle: outlives the browser screen's columns. Threads: message thread only. */
class BrowserAreas
{
public:
    virtual ~BrowserAreas () = default;

    virtual void setPrelistenSelection (const juce::StringArray& urls,
                                        const juce::Array<juce::int64>& ids) = 0;
    virtual void setSyncSelection (const juce::StringArray& urls,
                                   const juce::Array<juce::int64>& ids) = 0;
    virtual void setPrelistenActive (bool active) = 0;
    virtual bool isPrelistenOn () = 0;
    virtual juce::Array<juce::int64> getSelectionIds () = 0;
    /** The selected samples' URLs, one beside each id of getSelectionIds (empty when unknown):
        a rating or tags stored for a sample whose soundbank was downloaded again meanwhile
        find it by its URL. */
    virtual juce::StringArray getSelectionUrls () { return {}; }

    /** Sends a change message whenever pre-listening is switched on or off; may be null. */
    virtual juce::ChangeBroadcaster* getPrelistenBroadcaster () = 0;
};
