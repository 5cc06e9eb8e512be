#include "downloader/core/App.h"

#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterTypeString.h"
#include "downloader/core/AppDataFolder.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/LibraryDatabaseFile.h"

#include <cstdlib>
#include <typeinfo>

namespace
{
/** Starts (or stops) the change delivery of every parameter type of both type sets. */
void setParameterChangeDelivery (bool run)
{
    using namespace tvnControllableLib;
    tvnControllableAPI::ParameterType* types[] = {
        ParameterTypeFloat::instance.get(),         ParameterTypeString::instance.get(),
        ParameterTypeInt::instance.get(),           ParameterTypeBool::instance.get(),
        ParameterTypeFloat::volatileInstance.get(), ParameterTypeString::volatileInstance.get(),
        ParameterTypeInt::volatileInstance.get(),   ParameterTypeBool::volatileInstance.get(),
    };
    for (auto* type : types)
    {
        if (run)
            type->startAsyncUpdates();
        else
            type->stopAsyncUpdates();
    }
}
} // namespace

App::App() : App (Setup{}) {}

App::App (Setup setup) : makeUserInterface (std::move (setup.makeUserInterface))
{
    // File::hasWriteAccess looks at the nearest existing ancestor when the file is missing.
    const auto databaseFile = LibraryDatabaseFile::getLocation();
    databaseWritable = databaseFile.hasWriteAccess();

    prepareAppDataFolder();
    settings = std::make_unique<AppSettings> (getAppDataFolder());

    api = std::make_unique<Api> (setup.api);
    if (setup.configureApi)
        setup.configureApi (*api);
    downloadController = std::make_unique<DownloadController::Impl> (*this);

    importController = std::make_unique<ImportController> (*this);
    soundbankFolderController = std::make_unique<SoundbankFolderController> (*this);
    loginController = std::make_unique<LoginController> (*this);
    if (setup.makeProductLoader)
        productLoader = setup.makeProductLoader (*this);
    productController = dynamic_cast<ProductController*> (productLoader.get());
    if (productController != nullptr)
    {
        productController->addListener (loginController.get());
        productController->addListener (downloadController.get());
    }

    logger = std::make_unique<AppLogger> (AppLogger::getDefaultFile(), juce::String(), AppLogger::maxInitialSize);
    juce::Logger::setCurrentLogger (logger.get());
    juce::Logger::writeToLog ("KestrovaDownloader " + getApplicationVersion());
    if (settings->problem.isNotEmpty())
        juce::Logger::writeToLog ("[App] " + settings->problem);

    setParameterChangeDelivery (true);

    // Made at every start, also when the library cannot be opened (a failure is ignored).
    getAppDataFolder().getChildFile ("soundbanks").createDirectory();

    if (! databaseWritable)
    {
        juce::Logger::writeToLog ("[App] Database file is not writable: " + databaseFile.getFullPathName());
        return;
    }

    openLibrary (setup);
    // Before any download can start: what a process killed during an install left behind. Only
    // with the library's rows at hand: a locked or damaged library reads as empty, and the
    // journal must then wait for a start that can compare rows with files.
    if (libraryProblem.state == LibraryFileCheck::State::usable)
        importController->resumeInterruptedInstalls();
}

void App::openLibrary (Setup& setup)
{
    // The downloader looks for damage inside the file before it opens the library (its window
    // keeps dispatching meanwhile), so that a damaged file is reported at the start like one
    // whose header is damaged.
    auto library = std::make_unique<SonivoLibraryDatabase> (setup.schemaUpdateRunner, setup.libraryWaitRunner,
                                                            SonivoLibraryDatabase::DamageCheck::checkFirst);
    libraryProblem = library->getOpenProblem();
    if (libraryProblem.state != LibraryFileCheck::State::usable)
        juce::Logger::writeToLog ("[App] " + libraryProblem.describe (LibraryDatabaseFile::getLocation()));
    database = std::make_unique<SoundbankDatabase> (std::move (library), std::move (setup.archiveLoader));
    database->loadAndLogSoundbanks();

    lastLoginName = settings->userSettings->getValue (SettingsKeys::lastLoginName);
    licenseAgreementController = std::make_unique<LicenseAgreementController> (*this);
    soundbankFolderController->addListener (downloadController.get());

    const auto defaultFolder = getAppDataFolder().getChildFile ("soundbanks");

    const auto folderPath = settings->userSettings->getValue (SettingsKeys::soundbankFolder,
                                                              defaultFolder.getFullPathName());
    soundbankFolderController->setSoundbankFolder (juce::File::isAbsolutePath (folderPath) ? juce::File (folderPath)
                                                                                          : defaultFolder);

    // After the folder is set: each product-list update then checks for an unfinished move.
    if (productController != nullptr)
        productController->addListener (&soundbankFolderController->getImpl());
}

App::~App()
{
    if (soundbankFolderController != nullptr)
        soundbankFolderController->removeListener (downloadController.get());
    if (downloadController != nullptr)
        downloadController->clearQueue();

    // Every pool that may be working on the library ends its job before the library closes.
    if (importController != nullptr)
        importController->stopJobs();
    if (soundbankFolderController != nullptr)
        soundbankFolderController->stopJobs();

    // The view controller leaves the controllers' lists with the window.
    userInterface.reset();
    mainWindow = nullptr;
    // Its pool may be uninstalling from the library.
    productController = nullptr;
    productLoader.reset();
    database.reset();

    // Balances the start: otherwise the types' timers would be deleted at static destruction,
    // after the framework's timer thread is gone.
    setParameterChangeDelivery (false);

    licenseAgreementController.reset();
    loginController.reset();
    soundbankFolderController.reset();
    importController.reset();
    downloadController.reset();
    api.reset();
    products.clear();
    settings.reset();

    // Uninstalled only now, so that the controllers' last lines still reach the file.
    juce::Logger::setCurrentLogger (nullptr);
    logger.reset();
}

const juce::String App::getApplicationName()
{
    return "Kestrova Downloader";
}

const juce::String App::getApplicationVersion()
{
    return "1.0.8+c5e018d";
}

void App::initialise (const juce::String&)
{
    if (! makeUserInterface)
        return;
    userInterface = makeUserInterface (*this);
    userInterface->open();

    if (! databaseWritable)
        userInterface->showDatabaseNotWritableError();
    else if (libraryProblem.state != LibraryFileCheck::State::usable)
        userInterface->showLibraryUnavailable (libraryProblem.getTitle(),
                                               libraryProblem.describe (LibraryDatabaseFile::getLocation()));
    else if (settings->userSettings->getBoolValue (SettingsKeys::wasInitialSoundbankFolderChosenByUser))
        loginController->tryToLoginWithStoredCredentials();
    else
        userInterface->showWelcome();
}

void App::shutdown()
{
    juce::Logger::writeToLog ("[App] shutdown");
    userInterface.reset();
    mainWindow = nullptr;
}

void App::systemRequestedQuit()
{
    quit();
}

juce::String App::describeUnhandledException (const std::exception* exception, const juce::String& sourceFilename,
                                              int lineNumber)
{
    const juce::String description = exception == nullptr
                                         ? juce::String ("unknown")
                                         : juce::String::fromUTF8 (exception->what()) + " [" + typeid (*exception).name() + "]";
    return "UNHANDLED EXCEPTION: " + description + " (in " + sourceFilename.quoted() + ", line "
           + juce::String (lineNumber) + ")";
}

void App::unhandledException (const std::exception* exception, const juce::String& sourceFilename, int lineNumber)
{
    juce::Logger::writeToLog (describeUnhandledException (exception, sourceFilename, lineNumber));
    // At once: the state that threw is not trusted to shut down in order.
    std::_Exit (EXIT_FAILURE);
}

void App::memoryWarningReceived() {}

bool App::backButtonPressed()
{
    return false;
}
