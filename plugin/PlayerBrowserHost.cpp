/*
 * Carries the browser's requests to the engine, sample library, undo manager or main view of one
 * player instance. The main view and the prelisten chain are looked up again on each call and not
 * kept, so either may be absent at one call and present at the next. Without them most requests
 * return null or false or do nothing, while screen flags and dialogs have a fallback here. The
 * engine itself is used unchecked and must exist.
 */
#include "plugin/PlayerBrowserHost.h"

#include "engine/core/IntonixPresets.h"
#include "engine/core/SonivoLoop.h"
#include "engine/core/SonivoPrelistenChain.h"
#include "engine/samples/SonivoSampleManager.h"
#include "plugin/actions/LoadSampleFromFileAction.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/foundation/toolkit/DialogBase.h"
#include "ui/player/SonivoMainComponent.h"

PlayerBrowserHost::PlayerBrowserHost (SonivoPlayerInstance& playerInstance)
    : instance (playerInstance)
{
    // Sets bits 0 and 1; the bit number is the screen number.
    shownScreens.setRange (0, 2, true);
}

SonivoMainComponent* PlayerBrowserHost::getMainView () const
{
    // Null covers both an instance without a GUI object and a GUI object without a main component,
    // so callers need only one test.
    return instance.gui != nullptr ? instance.gui->mainComponent : nullptr;
}

tvnControllableAPI::Controllable& PlayerBrowserHost::getControllable ()
{
    return *instance.engine->getDispatcher ();
}

void PlayerBrowserHost::addViewParameter (tvnControllableAPI::ParameterDef* parameter,
                                          bool transient)
{
    instance.engine->getDispatcher ()->addParameter (parameter, transient);
}

SonivoSampleLibrary* PlayerBrowserHost::getLibrary ()
{
    return instance.sampleLibrary.get ();
}

void PlayerBrowserHost::updateScreenLayout (int screen, bool visible)
{
    // While a main view exists it alone keeps the flags; shownScreens stays as it was last set
    // without one.
    if (auto* mainView = getMainView ())
    {
        mainView->updateScreenLayout (screen, visible);
        return;
    }
    // Hiding the last shown screen is refused, as the main view does.
    if (!visible && shownScreens.countNumberOfSetBits () == 1 && shownScreens[screen])
        return;
    // From both shown, hiding screen 1 leaves only bit 0; hiding screen 0 is then refused above,
    // while hiding screen 1 again passes and changes nothing.
    shownScreens.setBit (screen, visible);
}

bool PlayerBrowserHost::isScreenShown (int screen)
{
    if (auto* mainView = getMainView ())
        return mainView->screenFlags[screen];
    return shownScreens[screen];
}

int PlayerBrowserHost::runPopupMenu (const juce::PopupMenu& menu)
{
    juce::PopupMenu shown (menu); // showing is not a const operation
    return shown.show ();
}

int PlayerBrowserHost::runModalDialog (tarvon::DialogBase& dialog)
{
    if (auto* mainView = getMainView ())
        return mainView->showModalDialog (&dialog, false, false, SonivoMainComponent::wholeView);

    // With no parent component to sit in, the dialog needs a desktop window of its own before the
    // modal loop can show it.
    dialog.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    dialog.centreWithSize (dialog.getWidth (), dialog.getHeight ());
    dialog.setVisible (true);
    // Blocks until the dialog is dismissed. The result is held so that the window can be taken off
    // the desktop first; the dialog object stays the caller's.
    const int result = dialog.runModalLoop ();
    dialog.removeFromDesktop ();
    return result;
}

bool PlayerBrowserHost::getPrelistenPosition (juce::int64& position, juce::int64& length)
{
    // Without a chain both output arguments keep what the caller put in them.
    auto* chain = instance.engine->getPrelistenChain ();
    if (chain == nullptr)
        return false;
    // The source's position and length values, never its buffer.
    const auto& source = chain->getSource ();
    position = source.getNextReadPosition ();
    length = source.getTotalLength ();
    return true;
}

void PlayerBrowserHost::showOverlay (tarvon::Layout::Section* section, int placement,
                                     bool dimWholeView)
{
    // The caller must not touch the section after this call, since without a main view it is
    // already deleted.
    auto* mainView = getMainView ();
    if (mainView == nullptr)
    {
        delete section;
        return;
    }
    mainView->showOverlay (section, placement, dimWholeView);
}

void PlayerBrowserHost::clearOverlay ()
{
    if (auto* mainView = getMainView ())
    {
        mainView->overlayRoot.createContentRoot (); // deletes what the layer showed
        mainView->overlayRoot.setHostComponent (nullptr);
    }
}

bool PlayerBrowserHost::anyLoopHoldsSample ()
{
    // Goes by the parameter's text, whereas findFirstEmptyLoop asks the engine. Missing loops and
    // loops without the parameter count as holding nothing.
    auto& engine = *instance.engine;
    for (int i = 0; i < engine.getNumLoops (); ++i)
        if (auto* loop = engine.getLoop (i))
            if (auto* fileName = loop->getControllable ()->findParameter ("fileName"))
                if (fileName->getValue ()->toString ().isNotEmpty ())
                    return true;
    return false;
}

void PlayerBrowserHost::saveSamplePoolToDiskCache ()
{
    if (auto* samples = instance.engine->getSampleManager ())
        samples->saveAllToDiskCache ();
}

tvnControllableAPI::Parameter* PlayerBrowserHost::getSnapModeParameter ()
{
    // Null results when the main view, its Wavelens screen or the editor is missing, or when the
    // editor is of another type, as dynamic_cast then gives null.
    auto* mainView = getMainView ();
    auto* editor = mainView != nullptr && mainView->wavelensScreen != nullptr
                       ? dynamic_cast<WavelensComponent*> (mainView->wavelensScreen->getEditor ())
                       : nullptr;
    return editor != nullptr ? editor->activeSnapMode.def : nullptr;
}

LoopsViewComponent* PlayerBrowserHost::getLoopsView () const
{
    // The key assignment area is checked separately because a main view may exist without it.
    auto* mainView = getMainView ();
    if (mainView == nullptr || mainView->keyAssignmentArea == nullptr)
        return nullptr;
    return mainView->keyAssignmentArea->loopsView;
}

tvnControllableAPI::Controllable* PlayerBrowserHost::getPrelistenControllable ()
{
    auto* chain = instance.engine->getPrelistenChain ();
    return chain != nullptr ? chain->getControllable () : nullptr;
}

void PlayerBrowserHost::loadPrelistenSample (const juce::String& url)
{
    if (auto* chain = instance.engine->getPrelistenChain ())
        chain->loadSample (url);
}

void PlayerBrowserHost::applyPrelistenIntonixSettings (const juce::String& url)
{
    auto* chain = instance.engine->getPrelistenChain ();
    if (chain == nullptr || instance.sampleLibrary == nullptr)
        return;
    // The counted pointer keeps the item alive while its raw pointer is in use below. When no item
    // comes back, the chain's Intonix settings stay unchanged.
    SonivoLibraryItem::Ptr item = instance.sampleLibrary->createSampleItemForUrl (url);
    if (item != nullptr)
        applyIntonixSettingsForSample (item.get (), chain->getIntonixSource ().getControllable ());
}

void PlayerBrowserHost::requestPrelistenSync ()
{
    if (auto* chain = instance.engine->getPrelistenChain ())
        chain->requestSync ();
}

tvnControllableAPI::Parameter* PlayerBrowserHost::getMappingModeParameter ()
{
    auto* view = getLoopsView ();
    return view != nullptr ? view->mappingMode.def : nullptr;
}

juce::ChangeBroadcaster* PlayerBrowserHost::getLoopsViewBroadcaster ()
{
    return getLoopsView ();
}

int PlayerBrowserHost::findFirstEmptyLoop ()
{
    // The lowest index wins: with loops 0 and 1 filled and 2 empty the result is 2. With every
    // loop filled, or no loops, it is -1, which callers must check before using it as a loop
    // index.
    for (int i = 0; i < instance.engine->getNumLoops (); ++i)
        if (!instance.engine->loopHasSample (i))
            return i;
    return -1;
}

void PlayerBrowserHost::loadSampleIntoLoop (int loopIndex, const juce::String& url,
                                            double formantFactor, int semitones,
                                            const juce::String& stepName)
{
    auto* engine = instance.engine.get ();
    auto* action = new LoadSampleFromFileAction (
        engine, loopIndex, engine->getDispatcher ()->getEditLoopIndexParameter (), url, nullptr,
        formantFactor, semitones, nullptr);
    // Starting a transaction first makes the load an undo step of its own under stepName;
    // otherwise it would join the actions performed before it.
    instance.undoManager->beginNewTransaction (stepName);
    // The undo manager takes ownership of the action here, so the pointer must not be used
    // afterwards.
    instance.undoManager->perform (action);
    // The selection follows the load and lies outside the undoable action; without a loops view
    // the sample is still loaded.
    if (auto* view = getLoopsView ())
        view->selectLoop (loopIndex);
}
