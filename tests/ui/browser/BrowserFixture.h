#pragma once

#include "controllable/handle/ParamDefHandles.h"
#include "plugin/PlayerBrowserHost.h"
#include "ui/player/SonivoMainComponent.h"
#include "tests/library/LibraryObjectFixture.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/browser/BrowserScreen.h"
#include "ui/browser/HoverEffectListBox.h"
#include "ui/browser/LibraryItemListBoxModel.h"
#include "ui/foundation/toolkit/DialogBase.h"

#include <functional>
#include <vector>

namespace browserTest
{
/** The player instance's real browser host with its modal runners scripted: menus and dialogs
    return what the test chooses. */
struct ScriptedHost : public PlayerBrowserHost
{
    using PlayerBrowserHost::PlayerBrowserHost;

    int runPopupMenu (const juce::PopupMenu& menu) override;
    int runModalDialog (tarvon::DialogBase& dialog) override;
    bool anyLoopHoldsSample () override { return loopsHoldSamples; }
    void saveSamplePoolToDiskCache () override;
    /** Records the URL, then hands it to the real prelisten chain. */
    void loadPrelistenSample (const juce::String& url) override;

    std::function<int (const juce::PopupMenu&)> onMenu;
    std::function<int (tarvon::DialogBase&)> onDialog;
    int menusShown = 0;
    bool loopsHoldSamples = false;
    int poolSaves = 0;
    std::function<void ()> onPoolSave;
    juce::StringArray prelistenLoads;
};

/** A player instance in the test HOME, built over the fixture's library (which import()
    fills through the instance), with its main view and its real browser host. */
class PlayerInstanceFixture : public sonivo::test::LibraryObjectFixture
{
protected:
    PlayerInstanceFixture ();
    ~PlayerInstanceFixture () override;

    SonivoLibraryDatabase& importingLibrary () override { return *library; }

    /** The library handed to the instance; import() and the tests reach it here. */
    SonivoLibraryDatabase* library = nullptr;
    SonivoPlayerInstance::Ptr instance;
    tvnControllableLib::DispatchingControllable* root = nullptr; ///< the engine's controllable
    std::unique_ptr<ScriptedHost> scriptedHost;
    ScriptedHost& host;

    /** A view flag the main view's browser registered in the engine's controllable (the
        fixtures' own screens and bars find the same one by name). */
    tvnControllableAPI::ParameterDef* viewFlag (const juce::String& name);

    /** The main view's "BrowserOnlyMode". */
    tvnControllableHandle::BoolParamDefHandle& browserOnlyMode ();

    /** Sets the prelisten chain's "sampleUrl" as a finished load does. */
    void setPrelistenUrl (const juce::String& url);

private:
    SonivoLibraryDatabase* handOverLibrary ();
};

/** The prelisten and sync areas as a recorder of what the columns hand them. */
struct RecordingAreas : public BrowserAreas, public juce::ChangeBroadcaster
{
    struct Call
    {
        juce::String area;
        juce::StringArray urls;
        juce::Array<juce::int64> ids;
    };

    void setPrelistenSelection (const juce::StringArray& urls,
                                const juce::Array<juce::int64>& ids) override;
    void setSyncSelection (const juce::StringArray& urls,
                           const juce::Array<juce::int64>& ids) override;
    void setPrelistenActive (bool active) override;
    bool isPrelistenOn () override { return prelistenOn; }
    juce::Array<juce::int64> getSelectionIds () override { return heldIds; }
    juce::ChangeBroadcaster* getPrelistenBroadcaster () override { return this; }

    std::vector<Call> calls;
    std::vector<bool> activations;
    bool prelistenOn = false;
    juce::Array<juce::int64> heldIds;
};

/** A library filled by importing generated archives, and a browser screen bound to it in a
    real window under the virtual X server.

    "Harbour Lights" holds "Loops/Big" (100 loops), "Loops/take.wav.old" (with "loop.1.wav")
    and "Loops/Kit" (3 loops); "Rock Drums" is the library fixture's second bank. */
class BrowserFixture : public PlayerInstanceFixture
{
protected:
    BrowserFixture ();
    ~BrowserFixture () override;

    static sonivo::test::ArchiveTree harbourBank ();

    /** Imports both banks (once per test). */
    void importBanks ();

    /** Makes the screen at the size, shows it in a window, connects it and its list area,
        and waits for the library's change to build the columns. */
    void showBrowser (int width, int height, bool connectScreen = true);

    /** Pumps until the library's pending change messages have been handled. */
    void settle ();

    BrowserFolderContainer& container () { return screen->getListArea ().getContainer (); }
    HoverEffectListBox& column (int index);
    LibraryItemListBoxModel& model (int index);

    /** The row of the child with the name in the column, or -1. */
    int rowNamed (int columnIndex, const juce::String& name);

    /** Selects the row in the column as a plain click on it would (through the list box). */
    void selectRow (int columnIndex, int row);

    /** Delivers a key as the window would: the column's key listeners first, then the list
        box itself; whether it was consumed. */
    static bool pressKey (HoverEffectListBox& box, const juce::KeyPress& key);

    /** Opens the columns down to "Harbour Lights/Loops/<folder>". */
    void openFolder (const juce::String& folder);

    RecordingAreas areas;
    /** When set before showBrowser, the columns talk to the screen's own prelisten and sync
        areas instead of the recorder. */
    bool useScreenAreas = false;
    std::unique_ptr<windowTest::Window> window;
    std::unique_ptr<BrowserScreen> screen;
    juce::int64 harbourId = 0, rockId = 0;
};
} // namespace browserTest
