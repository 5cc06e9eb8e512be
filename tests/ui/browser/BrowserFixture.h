#pragma once

#include "controllable/handle/ParamDefHandles.h"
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
/** The player instance's side of the browser over a real root controllable (with the main
    view's "BrowserOnlyMode" and the prelisten chain's "prelisten.sampleUrl") and a real
    library; records screen changes, and lets tests script the menu and dialog runners. */
struct ScriptedHost : public BrowserHost
{
    ScriptedHost ();

    tvnControllableLib::BasicControllable& getControllable () override { return *root; }
    SonivoSampleLibrary* getLibrary () override { return library; }
    void updateScreenLayout (int screen, bool visible) override;
    bool isScreenShown (int screen) override { return shownScreens[screen]; }
    int runPopupMenu (const juce::PopupMenu& menu) override;
    int runModalDialog (tarvon::DialogBase& dialog) override;
    bool getPrelistenPosition (juce::int64& position, juce::int64& length) override;
    bool anyLoopHoldsSample () override { return loopsHoldSamples; }
    void saveSamplePoolToDiskCache () override;

    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> root{
        new tvnControllableLib::BasicControllable ()};
    tvnControllableHandle::BoolParamDefHandle browserOnlyMode{"BrowserOnlyMode"};
    tvnControllableHandle::StringParamDefHandle prelistenUrl{"prelisten.sampleUrl"};
    SonivoSampleLibrary* library = nullptr;

    std::vector<std::pair<int, bool>> screenCalls;
    juce::BigInteger shownScreens;
    std::function<int (const juce::PopupMenu&)> onMenu;
    std::function<int (tarvon::DialogBase&)> onDialog;
    int menusShown = 0;
    bool hasSource = false;
    juce::int64 sourcePosition = 0, sourceLength = 0;
    bool loopsHoldSamples = false;
    int poolSaves = 0;
    std::function<void ()> onPoolSave;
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
class BrowserFixture : public sonivo::test::LibraryObjectFixture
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

    ScriptedHost host;
    RecordingAreas areas;
    std::unique_ptr<windowTest::Window> window;
    std::unique_ptr<BrowserScreen> screen;
    juce::int64 harbourId = 0, rockId = 0;
};
} // namespace browserTest
