#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParamDefHandles.h"
#include "ui/browser/BrowserListArea.h"
#include "ui/browser/BrowserPrelistenArea.h"
#include "ui/browser/BrowserServices.h"
#include "ui/browser/BrowserSyncArea.h"
#include "ui/browser/LibraryFilterArea.h"

#include <memory>

/** The library browser of the player's main view: from top to bottom the filter area, a gap,
    the sync area, the list area with the folder columns and the prelisten area. Owns the view
    flags "VivaroSelectionOnOff" and "ShowAliasNamesOnOff" (registered in the engine's root
    controllable, where every view finds them) and follows "BrowserOnlyMode". A sideways drag
    on the screen's own surface of more than 10 pixels brings the loop editor screen back.

    The columns hand their selection to the prelisten and sync areas (the prelisten area is
    the BrowserAreas and passes the sync part on), unless other BrowserAreas are given at
    construction. The three bars are bound in connect() through a connector of the screen's
    own.

    Lifecycle: built by the main view; connect() binds it once to "BrowserOnlyMode" (the list
    area is laid out only from then on) and the list area's own connect() binds the columns;
    the destructor leaves the flag's listeners. The flags stay in the controllable.
    Threads: message thread only. */
class BrowserScreen : public juce::Component, public tvnControllableAPI::ParameterChangeListener
{
public:
    /** The columns talk to the screen's own prelisten and sync areas. */
    explicit BrowserScreen (BrowserHost& host);
    /** The columns talk to the given areas instead. */
    BrowserScreen (BrowserHost& host, BrowserAreas& areas);
    ~BrowserScreen () override;

    void connect ();
    /** Whether connect() has run (and found "BrowserOnlyMode"). */
    bool isConnected () const noexcept { return browserOnlyModeParam != nullptr; }
    /** The host the screen and its areas work through. */
    BrowserHost& getHost () noexcept { return host; }

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void resized () override;
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override;

    BrowserAreas& getAreas () noexcept { return *areas; }
    BrowserListArea& getListArea () noexcept { return *listArea; }
    BrowserSyncArea& getSyncArea () noexcept { return *syncArea; }
    BrowserPrelistenArea& getPrelistenArea () noexcept { return *prelistenArea; }
    LibraryFilterArea& getFilterArea () noexcept { return *filterArea; }

    /** The share of the height given to each of the filter, sync and prelisten areas. */
    static constexpr float areaShare = 0.0545f;

private:
    BrowserScreen (BrowserHost& host, BrowserAreas* areas);

    BrowserHost& host;
    BrowserAreas* areas;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> browserOnlyModeParam;
    tvnControllableHandle::BoolParamDefHandle vivaroSelectionHandle{"VivaroSelectionOnOff"};
    tvnControllableHandle::BoolParamDefHandle showAliasNamesHandle{"ShowAliasNamesOnOff"};
    std::unique_ptr<BrowserSyncArea> syncArea;
    std::unique_ptr<BrowserPrelistenArea> prelistenArea;
    std::unique_ptr<BrowserListArea> listArea;
    std::unique_ptr<LibraryFilterArea> filterArea;
    tvnControllableToolbox::ControllableComponentConnector::Ptr barConnector;
};
