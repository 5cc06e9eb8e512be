/*
 * Carries out the player's commands on behalf of the editor. One static table supplies the ids and
 * default names for listing and describing, and the switch in perform sends an id to its handler.
 * The userbank handlers finish in a chooser callback, the soundbank manager and the agreement run
 * modally from local objects, and the about box and introduction are handed to the main view.
 * Handlers that need that view fetch it through one helper and do nothing when it is missing. A
 * new command needs an id in the enum, a table entry and a case in perform.
 */
#include "plugin/editor/MainApplicationCommandTarget.h"
#include "plugin/editor/ProductUrls.h"

#include "engine/settings/SonivoSettings.h"
#include "plugin/SonivoPlayerInstance.h"
#include "plugin/actions/LoadUserbankAction.h"
#include "plugin/actions/SaveUserbankAction.h"
#include "plugin/editor/LicenseAgreementComponent.h"
#include "plugin/editor/PlayerSetupDialogHost.h"
#include "plugin/editor/PlayerSoundbankPageServices.h"
#include "plugin/editor/ProductContent.h"
#include "ui/browser/setup/SetupDialogComponent.h"
#include "ui/browser/setup/SoundbanksConfigComponent.h"
#include "ui/player/TutorialOverlay.h"
#include "ui/foundation/toolkit/DialogWindow.h"
#include "ui/foundation/toolkit/PlatformServices.h"
#include "ui/player/AboutComponent.h"

namespace
{
// Pairs an id with its default menu text. The text is a string literal, so the pointer stays valid
// for the whole run.
struct CommandEntry
{
    juce::CommandID id;
    const char* shortName;
};

// getAllCommands lists the commands in this order.
const CommandEntry commandTable[] = {
    {MainApplicationCommandTarget::loadUserbank, "Load Userbank"},
    {MainApplicationCommandTarget::saveUserbank, "Save Userbank"},
    {MainApplicationCommandTarget::manageSoundbanks, "Manage Soundbanks"},
    {MainApplicationCommandTarget::setup, "Setup"},
    {MainApplicationCommandTarget::audio, "Audio"},
    {MainApplicationCommandTarget::preferences, "Preferences"},
    {MainApplicationCommandTarget::getDemoSoundbanks, "Get Demo Soundbanks"},
    {MainApplicationCommandTarget::buySoundbanksOnline, "Buy Soundbanks Online"},
    {MainApplicationCommandTarget::onlineManual, "Online Manual"},
    {MainApplicationCommandTarget::videoTutorials, "Video Tutorials"},
    {MainApplicationCommandTarget::showIntro, "Show Intro"},
    {MainApplicationCommandTarget::toggleTooltips, "Enable/Disable Tooltips"},
    {MainApplicationCommandTarget::aboutSonivo, "About Sonivo"},
    {MainApplicationCommandTarget::showLicenseAgreement, "Show License Agreement"},
    {MainApplicationCommandTarget::hideOverlay, "Hide Overlay"},
};

// Searches the table from the top. The result points into static storage, so callers may keep it;
// an id outside the table gives null.
const CommandEntry* findCommand (juce::CommandID id)
{
    for (const auto& entry : commandTable)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// Tests each link from the instance to its view, so a handler needs only one null check. The
// pointer is borrowed and must not be deleted.
SonivoMainComponent* mainComponentOf (SonivoPlayerInstance* instance)
{
    return instance != nullptr && instance->gui != nullptr ? instance->gui->mainComponent : nullptr;
}
} // namespace

MainApplicationCommandTarget::MainApplicationCommandTarget (SonivoPlayerInstance* instance)
    : playerInstance (instance)
{
}

// JUCE calls this while the editor registers itself as a target, then asks getCommandInfo about
// each id it received.
void MainApplicationCommandTarget::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& entry : commandTable)
        commands.add (entry.id);
}

// An id outside the table leaves the result as the caller passed it in.
void MainApplicationCommandTarget::getCommandInfo (juce::CommandID commandID,
                                                   juce::ApplicationCommandInfo& result)
{
    const auto* entry = findCommand (commandID);
    if (entry == nullptr)
        return;

    juce::String name (entry->shortName);
    // The text names what the command would do next: a setting that is on gives "Hide Tooltips",
    // one that is off gives "Show Tooltips". If the setting cannot be found, the table's text
    // stays.
    if (commandID == toggleTooltips)
        if (auto* setting = SonivoSettings::getInstance ()->findParameter ("m_bEnableTooltips"))
            name = juce::String (setting->getValue ()->getAsBool () ? "Hide" : "Show") + " Tooltips";
    result.shortName = name;
    // With no flag bits set, the command is neither disabled nor ticked.
    result.flags = 0;
}

// True means that the id was recognised, even if its handler found no view and did nothing. False
// tells JUCE that this target did not handle the command.
bool MainApplicationCommandTarget::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case loadUserbank: chooseAndLoadUserbank (); return true;
        case saveUserbank: chooseAndSaveUserbank (); return true;
        case manageSoundbanks: showSoundbankManager (); return true;
        case setup: openSetupDialog (0); return true;
        case audio: openSetupDialog (1); return true;
        case preferences: openSetupDialog (2); return true;
        // These four share one line because getWebAddress picks the address from the same id. Both
        // switches must list the same ids, or an empty address would go to the browser.
        case getDemoSoundbanks:
        case buySoundbanksOnline:
        case onlineManual:
        case videoTutorials: openUrlInBrowser (getWebAddress (info.commandID)); return true;
        case aboutSonivo: showAboutBox (); return true;
        case showLicenseAgreement: showAgreementDialog (); return true;
        case toggleTooltips: toggleTooltipSetting (); return true;
        case hideOverlay: hideOverlays (); return true;
        case showIntro: showIntroduction (); return true;
        default: return false;
    }
}

juce::String MainApplicationCommandTarget::getWebAddress (juce::CommandID commandID)
{
    switch (commandID)
    {
        case getDemoSoundbanks: return SONIVO_DEMO_SOUNDBANKS_URL;
        case buySoundbanksOnline: return SONIVO_WEB_SHOP_URL;
        case onlineManual: return SONIVO_ONLINE_MANUAL_URL;
        case videoTutorials: return SONIVO_VIDEO_TUTORIALS_URL;
        default: return {};
    }
}

void MainApplicationCommandTarget::openUrlInBrowser (const juce::String& address)
{
    auto& platform = tarvon::PlatformServices::get ();
    if (!platform.launchInDefaultBrowser (juce::URL (address)))
        platform.showMessageBox ("Failed to open default web browser",
                                 "Please copy&paste the following URL to your browser: " + address);
}

// Appends to the full path instead of swapping the extension, so that a dot in a name loses
// nothing: "Set.v2" becomes "Set.v2.xml", while "Set.XML" comes back unchanged.
juce::File MainApplicationCommandTarget::withUserbankExtension (const juce::File& chosen)
{
    if (chosen.hasFileExtension ("xml"))
        return chosen;
    return juce::File (chosen.getFullPathName () + ".xml");
}

void MainApplicationCommandTarget::chooseAndLoadUserbank ()
{
    tarvon::PlatformServices::ChooserRequest request;
    request.title = "Load userbank from XML file";
    request.initialLocation = SonivoSettings::getUserbankFolder ();
    request.filePatterns = "*.xml";

    // The callback captures this counted reference and not the command target, so the instance is
    // still there if the chooser answers after the editor has closed.
    SonivoPlayerInstance::Ptr instance (playerInstance);
    tarvon::PlatformServices::get ().chooseFiles (
        request,
        [instance] (const juce::Array<juce::File>& chosen)
        {
            // A cancelled chooser answers with an empty list; the undo history and the remembered
            // folder then stay as they are.
            if (chosen.isEmpty ())
                return;
            const auto file = chosen.getFirst ();
            // Starts a separate undo step named after the file. Without it the load would join the
            // previous transaction and be undone together with it.
            instance->undoManager->beginNewTransaction ("Load Userbank '" +
                                                        file.getFileNameWithoutExtension () + "'");
            // The undo manager takes ownership of the action, which is why it is created with new
            // and not deleted here.
            instance->undoManager->perform (new LoadUserbankAction (instance->engine.get (), file));
            SonivoSettings::setUserbankFolder (file.getParentDirectory ());
        });
}

// Works like loading, except that the action is a temporary run directly: it bypasses the undo
// manager, so saving adds no undo step.
void MainApplicationCommandTarget::chooseAndSaveUserbank ()
{
    tarvon::PlatformServices::ChooserRequest request;
    request.title = "Save userbank to XML file";
    request.initialLocation = SonivoSettings::getUserbankFolder ();
    request.filePatterns = "*.xml";

    SonivoPlayerInstance::Ptr instance (playerInstance);
    tarvon::PlatformServices::get ().chooseFileToSave (
        request,
        [instance] (const juce::File& chosen)
        {
            // A default-constructed File is the answer of a cancelled chooser.
            if (chosen == juce::File ())
                return;
            const auto file = withUserbankExtension (chosen);
            SaveUserbankAction (instance->engine.get (), file).perform ();
            SonivoSettings::setUserbankFolder (file.getParentDirectory ());
        });
}

// Runs the soundbank page in a modal window. The services, page and window are all local to this
// call, so their order of declaration sets their order of destruction.
void MainApplicationCommandTarget::showSoundbankManager ()
{
    if (playerInstance == nullptr || playerInstance->sampleLibrary == nullptr)
        return;
    // Declared before the page, which is given a pointer to it: locals are destroyed in reverse
    // order, so the page goes first.
    PlayerSoundbankPageServices services;
    SoundbanksConfigComponent page;
    page.setServices (&services);
    page.setLibrary (playerInstance->sampleLibrary.get ());
    // The size must be set before the window is created, because JUCE fits the window around its
    // content.
    page.setSize (650, 300);

    juce::DialogWindow::LaunchOptions options;
    // The page is a local object, so the window must show it without ever deleting it.
    options.content.setNonOwned (&page);
    options.dialogTitle = "Manage Soundbanks";
    options.dialogBackgroundColour = juce::Colour (0xff0d0d0d);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;
    options.useBottomRightCornerResizer = true;
    // Owned here rather than deleted by the modal manager after the loop, so the window is
    // gone before the page it shows.
    std::unique_ptr<juce::DialogWindow> window (options.create ());
    // Blocks until the window is closed, which keeps the locals above alive for as long as they
    // are on screen.
    window->runModalLoop ();
}

void MainApplicationCommandTarget::openSetupDialog (int pageIndex)
{
    // Tested before the host is built, since the host's constructor asserts that a main view
    // exists and its getter dereferences it.
    if (mainComponentOf (playerInstance) == nullptr)
        return;
    // The dialog keeps its own reference to the host while it is shown.
    SetupDialogHost::Ptr host (new PlayerSetupDialogHost (*playerInstance));
    SetupDialogComponent::showSetupDialog (*host, nullptr, pageIndex);
}

// Wraps the about component in a layout section, the form in which the main view takes an overlay.
// A main view that is not null also proves that playerInstance is set, so its command manager can
// be dereferenced without another test.
void MainApplicationCommandTarget::showAboutBox ()
{
    auto* main = mainComponentOf (playerInstance);
    if (main == nullptr)
        return;
    auto* section = new tarvon::Layout::Section ({});
    section->attachComponent (new AboutComponent (*playerInstance->commandManager), true);
    main->showOverlay (section, 2, true);
}

void MainApplicationCommandTarget::showAgreementDialog ()
{
    auto* main = mainComponentOf (playerInstance);
    if (main == nullptr)
        return;
    // False turns acceptance mode off, so there is no "CANCEL" and no answer to evaluate. The
    // content is declared before the window and therefore outlives it.
    LicenseAgreementComponent agreement (false);
    agreement.setContent ({}, productContent::getAgreementText ());
    tarvon::DialogWindow window ("LICENSE AGREEMENT", false);
    window.setContentComponent (&agreement, false);
    main->showModalDialog (&window, false, false, 2);
}

// Draws the pages anew on each call and moves them into the overlay, which avoids holding about 6
// million pixels per page (3024 x 1974) while no introduction is shown.
void MainApplicationCommandTarget::showIntroduction ()
{
    auto* main = mainComponentOf (playerInstance);
    if (main == nullptr)
        return;
    juce::Array<juce::Image> pages;
    for (int i = 0; i < productContent::introPageCount; ++i)
        pages.add (productContent::createIntroPage (i));
    main->setTutorialOverlay (std::make_unique<TutorialOverlay> (std::move (pages)));
}

// Only the stored value is inverted here; the menu text follows because getCommandInfo derives it
// from the setting.
void MainApplicationCommandTarget::toggleTooltipSetting ()
{
    if (auto* setting = SonivoSettings::getInstance ()->findParameter ("m_bEnableTooltips"))
        setting->getValue ()->setAsBool (!setting->getValue ()->getAsBool ());
}

// Has two independent halves: clearing the overlay needs the main view, the pulse needs the
// engine, and either half runs without the other.
void MainApplicationCommandTarget::hideOverlays ()
{
    if (auto* main = mainComponentOf (playerInstance))
    {
        main->overlayRoot.createContentRoot ();
        main->overlayRoot.setHostComponent (nullptr);
    }
    if (playerInstance == nullptr || playerInstance->engine == nullptr)
        return;
    // Listeners of the selection switch learn of the hidden overlay from an off-on pulse.
    if (auto* selection = playerInstance->engine->getControllable ()->findParameter ("VivaroSelectionOnOff"))
        if (selection->getValue ()->getAsBool ())
        {
            // Reached only when the switch is on, and it ends on, so the state is the same
            // afterwards. A switch that is off gets no pulse, since the second step would turn it
            // on.
            selection->getValue ()->setAsBool (false);
            selection->getValue ()->setAsBool (true);
        }
}
