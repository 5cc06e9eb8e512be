/*
 * Builds and tears down what the browser tests run against: a player instance over a test library,
 * a host that answers menus and dialogs from a script, areas that record selections, and a screen
 * in a window. A test that needs content calls importBanks before showBrowser, then drives the
 * columns with selectRow, openFolder or pressKey. Library changes arrive as messages, so settle
 * has to run before their effect on the columns is read. Teardown goes from the outside in: screen
 * and window, then host, then instance.
 */
#include "tests/ui/browser/BrowserFixture.h"

namespace browserTest
{
int ScriptedHost::runPopupMenu (const juce::PopupMenu& menu)
{
    ++menusShown;
    // Without a script the answer is 0, which JUCE also returns for a menu dismissed without a
    // choice. The menu is counted either way.
    return onMenu ? onMenu (menu) : 0;
}

int ScriptedHost::runModalDialog (tarvon::DialogBase& dialog)
{
    return onDialog ? onDialog (dialog) : 0;
}

void ScriptedHost::loadPrelistenSample (const juce::String& url)
{
    prelistenLoads.add (url);
    PlayerBrowserHost::loadPrelistenSample (url);
}

void ScriptedHost::saveSamplePoolToDiskCache ()
{
    // The real save is not called; the count and the optional hook stand in for it.
    ++poolSaves;
    if (onPoolSave)
        onPoolSave ();
}

void RecordingAreas::setPrelistenSelection (const juce::StringArray& urls,
                                            const juce::Array<juce::int64>& ids)
{
    // The ids are kept as well as recorded, because getSelectionIds answers from heldIds. A sync
    // selection leaves heldIds alone.
    calls.push_back ({"prelisten", urls, ids});
    heldIds = ids;
}

void RecordingAreas::setSyncSelection (const juce::StringArray& urls,
                                       const juce::Array<juce::int64>& ids)
{
    calls.push_back ({"sync", urls, ids});
}

void RecordingAreas::setPrelistenActive (bool active)
{
    activations.push_back (active);
    // The state is stored before the broadcast, so a listener that asks isPrelistenOn sees the new
    // value. Change messages are delivered later and may be merged, while activations keeps an
    // entry for each call.
    prelistenOn = active;
    sendChangeMessage ();
}

PlayerInstanceFixture::PlayerInstanceFixture ()
    : instance (new SonivoPlayerInstance (
          std::unique_ptr<SonivoSampleLibrary> (handOverLibrary ()))),
      scriptedHost (std::make_unique<ScriptedHost> (*instance)), host (*scriptedHost)
{
    root = instance->engine->getDispatcher ();
}

tvnControllableHandle::BoolParamDefHandle& PlayerInstanceFixture::browserOnlyMode ()
{
    return instance->gui->mainComponent->browserOnlyMode;
}

tvnControllableAPI::ParameterDef* PlayerInstanceFixture::viewFlag (const juce::String& name)
{
    // A missing parameter and one of another type both end as null here, so either stops the test
    // with the flag's name.
    auto* flag = dynamic_cast<tvnControllableAPI::ParameterDef*> (root->findParameter (name));
    if (flag == nullptr)
        throw std::runtime_error ("no view flag " + name.toStdString ());
    return flag;
}

void PlayerInstanceFixture::setPrelistenUrl (const juce::String& url)
{
    auto* parameter = root->findParameter ("prelisten.sampleUrl");
    if (parameter == nullptr)
        throw std::runtime_error ("no prelisten.sampleUrl");
    parameter->getValue ()->setFromString (url);
}

// Moves ownership out of the base fixture and keeps a plain pointer for the tests. It runs while
// instance is being initialised, which works because the header declares library before instance;
// declared after it, library would be reset to null by its own initialiser.
SonivoLibraryDatabase* PlayerInstanceFixture::handOverLibrary ()
{
    library = LibraryObjectFixture::library.release ();
    return library;
}

PlayerInstanceFixture::~PlayerInstanceFixture ()
{
    // The host was built on the instance and goes first. The root and library pointers own
    // nothing, so they are cleared along with the instance they lead into.
    scriptedHost.reset ();
    root = nullptr;
    instance = nullptr;
    library = nullptr;
}

BrowserFixture::BrowserFixture () = default;

// Runs before the base destructor, while host is still alive. The null checks matter because a
// test may already have destroyed the screen itself.
BrowserFixture::~BrowserFixture ()
{
    // An overlay the screen's bars showed in the main view goes before the screen.
    host.clearOverlay ();
    if (window != nullptr && screen != nullptr)
        window->removeChildComponent (screen.get ());
    screen.reset ();
    window.reset ();
}

sonivo::test::ArchiveTree BrowserFixture::harbourBank ()
{
    juce::StringPairArray info;
    info.set ("title", "Harbour Lights");
    info.set ("serial", "90010042");

    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
    const auto wav = sonivo::test::makeSineWav (110.0, 0.01);
    // Names run from "001drm060_Groove_1.wav" (i = 0) to "100drm159_Groove_1.wav" (i = 99), so the
    // three-digit prefix keeps name order equal to number order.
    for (int i = 0; i < 100; ++i)
        tree.add (juce::String::formatted ("Loops/Big/%03ddrm%03d_Groove_1.wav", i + 1, 60 + i),
                  wav);
    tree.add ("Loops/take.wav.old/loop.1.wav", wav);
    tree.add ("Loops/Kit/01drm090_Groove_1.wav", wav);
    tree.add ("Loops/Kit/02bse100_C_1.wav", wav);
    tree.add ("Loops/Kit/03gtr120_Am_1.wav", wav);
    return tree;
}

void BrowserFixture::importBanks ()
{
    harbourId = import (harbourBank (), "harbour.sonivo");
    rockId = import (bankB (), "rock.sonivo");
}

void BrowserFixture::settle ()
{
    sonivo::test::pumpMessagesFor (60);
}

// The order counts: the screen is connected before it gets its size, since the list area is placed
// only once connected, and the list area is connected before the library update whose message
// fills the columns. useScreenAreas is read just once, here.
void BrowserFixture::showBrowser (int width, int height, bool connectScreen)
{
    window = std::make_unique<windowTest::Window> (
        juce::Rectangle<int> (20, 20, width + 40, height + 40));
    screen = useScreenAreas ? std::make_unique<BrowserScreen> (host)
                            : std::make_unique<BrowserScreen> (host, areas);
    window->addAndMakeVisible (screen.get ());
    if (connectScreen)
        screen->connect ();
    screen->setBounds (10, 10, width, height);
    screen->getListArea ().connect (host, screen->getAreas ());
    library->updateLibraryContent ();
    settle ();
}

HoverEffectListBox& BrowserFixture::column (int index)
{
    auto* found = container ().getColumn (index);
    if (found == nullptr)
        throw std::runtime_error ("no column " + std::to_string (index));
    return *found;
}

LibraryItemListBoxModel& BrowserFixture::model (int index)
{
    auto* found = container ().getModel (index);
    if (found == nullptr)
        throw std::runtime_error ("no model " + std::to_string (index));
    return *found;
}

// The child's index in the column's parent serves as the row number. With duplicate names the
// first one wins.
int BrowserFixture::rowNamed (int columnIndex, const juce::String& name)
{
    auto& children = container ().getColumnParent (columnIndex)->getChildren ();
    for (int i = 0; i < children.size (); ++i)
        if (children.getUnchecked (i)->getName () == name)
            return i;
    return -1;
}

void BrowserFixture::selectRow (int columnIndex, int row)
{
    column (columnIndex).selectRow (row);
}

bool BrowserFixture::pressKey (HoverEffectListBox& box, const juce::KeyPress& key)
{
    return box.getKeyListener ().keyPressed (key, &box) || box.keyPressed (key);
}

void BrowserFixture::openFolder (const juce::String& folder)
{
    // Each selection opens the column that the next lookup reads, so the steps can't be reordered.
    // For "Kit" this ends with its three loops in column 3.
    selectRow (0, rowNamed (0, "Harbour Lights"));
    selectRow (1, rowNamed (1, "Loops"));
    selectRow (2, rowNamed (2, folder));
    sonivo::test::pumpMessagesFor (250); // the columns' moves end
}
} // namespace browserTest
