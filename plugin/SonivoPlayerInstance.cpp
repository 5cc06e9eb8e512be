#include "plugin/SonivoPlayerInstance.h"

#include "dsp/basics/tvnfRoutines.h"
#include "engine/samples/SonivoSampleManager.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/LibraryDatabaseFile.h"
#include "library/schema/SchemaUpdateJob.h"
#include "plugin/actions/WarningMessageBox.h"
#include "plugin/PlayerBrowserScreen.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/player/PendingViews.h"

namespace
{
/** The library database. Its schema update runs under a progress window, which cannot be
    built where there is no screen (a host without a display, the build's LV2 description
    step), and must not be run inside a host's call that creates the plug-in: the window's
    modal loop would dispatch events from within that call (the test host crashed there, now
    and then, in the plug-in's message queue). In those cases it runs without one; the
    standalone player keeps the window. */
std::unique_ptr<SonivoLibraryDatabase> makeLibraryDatabase ()
{
    const auto loadedAs = juce::PluginHostType::getPluginLoadedAs ();
    const bool insideHost = loadedAs != juce::AudioProcessor::wrapperType_Undefined
                            && loadedAs != juce::AudioProcessor::wrapperType_Standalone;
    // Inside a host the file's check waits here too, for at most a few seconds (another
    // program's lock), instead of each schema statement waiting out the busy timeout in turn.
    if (insideHost || juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay () == nullptr)
        return std::make_unique<SonivoLibraryDatabase> (
            [] (SchemaUpdateJob& job) { job.run (nullptr); }, LibraryFileCheck::runHere);
    return std::make_unique<SonivoLibraryDatabase> ();
}

/** The library database, and when its file could not be opened (another program holds it
    locked, or it is damaged) a warning that says which file and what to do, shown once the
    host's call that creates the plug-in has returned. Problems met later (an edit that could
    not be saved, damage found in the file) are shown the same way. */
std::unique_ptr<SonivoSampleLibrary> openLibraryDatabase ()
{
    auto library = makeLibraryDatabase ();
    library->setProblemHandler ([] (const juce::String& title, const juce::String& text) {
        juce::MessageManager::callAsync ([title, text] { WarningMessageBox::show (title, text); });
    });
    const auto problem = library->getOpenProblem ();
    if (problem.state != LibraryFileCheck::State::usable)
        juce::MessageManager::callAsync (
            [title = problem.getTitle (), text = problem.describe (LibraryDatabaseFile::getLocation ())]
            { WarningMessageBox::show (title, text); });
    return library;
}
} // namespace

SonivoPlayerInstance::SonivoPlayerInstance (std::unique_ptr<SonivoSampleLibrary> library)
{
    undoManager = std::make_unique<juce::UndoManager> ();
    commandManager = std::make_unique<juce::ApplicationCommandManager> ();
    sampleLibrary = library != nullptr ? std::move (library) : openLibraryDatabase ();
    tvnfInit (-1);
    lookAndFeel = LookAndFeelHolder::getOrCreate ();
    engine = new SonivoEngine (sampleLibrary.get ());
    viewServices = std::make_unique<EngineViewServices> (*engine, *undoManager, *commandManager);
    gui = new SonivoPlayerGUI (new SonivoMainComponent (*viewServices));
    // The loop editor lies above the main view's library: put it in its screen from here.
    WavelensComponent::installInto (*gui->mainComponent->wavelensScreen);
    // So does the library browser, whose host works through this instance.
    PlayerBrowserScreen::installInto (*this);
}

SonivoPlayerInstance::~SonivoPlayerInstance ()
{
    // From here on no preparation job may reach the library; a load that is inside it now
    // finishes first. Only then may the library go, even while the engine lives on.
    if (engine != nullptr)
        if (auto* samples = engine->getSampleManager ())
            samples->withdrawLibrary ();
    // The processor deletes the main view before it lets go of the instance; one that is
    // still here (an instance used without a processor) goes first, while everything it
    // listens to still exists.
    if (gui != nullptr)
    {
        delete gui->mainComponent;
        gui->mainComponent = nullptr;
    }
    lookAndFeel = nullptr;
    gui = nullptr;
    viewServices = nullptr;
    sampleLibrary = nullptr;
    commandManager = nullptr;
    undoManager = nullptr;
    // The engine's destruction stops its worker threads.
    engine = nullptr;
}
