#pragma once

#include "downloader/core/AppLogger.h"
#include "downloader/core/AppSettings.h"
#include "downloader/core/DownloadController.h"
#include "downloader/core/ImportController.h"
#include "downloader/core/LicenseAgreementController.h"
#include "downloader/core/LoginController.h"
#include "downloader/core/ProductController.h"
#include "downloader/core/ProductLoader.h"
#include "downloader/core/SoundbankDatabase.h"
#include "downloader/core/SoundbankFolderController.h"
#include "downloader/core/UserInterface.h"
#include "downloader/webclient/Api.h"
#include "library/schema/LibraryFileCheck.h"
#include "library/schema/LibraryOpeningWait.h"
#include "library/schema/LibrarySchema.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class MainWindow;

/** The downloader's application object: the spine that builds, owns and takes down every
    long-lived object (settings, log, web client facade, controllers, library database) and
    through which every controller and view reaches the others; there is no other global
    access point.

    Construction (main thread, before the message loop): checks write access to the library
    database file, opens the settings, builds the facade and the controllers, creates the log,
    starts the parameter types' change delivery and, only when the database is writable, opens
    the library, logs its soundbanks and resolves the soundbank folder. When it is not writable
    the log says "[App] Database file is not writable: <path>" and nothing is opened or wired.

    initialise opens the window through the UserInterface that the program supplies (none: no
    window, as in the core's tests) and chooses the first screen: the database error when the
    library cannot be written, or when another program holds it locked or it is damaged
    (libraryProblem), the welcome view on the first start, otherwise the stored-key login,
    posted so that it runs after initialise has returned.

    Destruction stops every thread pool that uses the library (waiting for the running job, no
    thread is killed) before the library is closed, and keeps the log installed until the
    controllers are gone, so their last lines reach the file.

    Threads: construction, initialise, shutdown and destruction on the message thread.
*/
class App : public juce::JUCEApplication
{
public:
    /** What the application is built with; the defaults are those of the shipped program. */
    struct Setup
    {
        Api::Setup api;
        /** Called on the facade right after it is built (tests trust their own CA here). */
        std::function<void (Api&)> configureApi;
        /** Runs the library's schema update; the default shows "Updating Database". */
        LibrarySchema::UpdateRunner schemaUpdateRunner = LibrarySchema::runInProgressWindow;
        /** Runs the check of the library file, which may wait a few seconds for another
            program's lock; the default keeps the message thread dispatching meanwhile. */
        LibraryFileCheck::WaitRunner libraryWaitRunner = LibraryOpeningWait::runWhileDispatching;
        /** Turns an archive into library rows; empty: the library's own loader. */
        SoundbankDatabase::ArchiveLoader archiveLoader;
        /** Builds the window side (the views library's makeMainInterface); empty: no window. */
        std::function<std::unique_ptr<UserInterface> (App&)> makeUserInterface;
        /** Builds what loads the product list after a login (the program: a ProductController);
            empty: nothing is loaded. */
        std::function<std::unique_ptr<ProductLoader> (App&)> makeProductLoader;
    };

    App();
    explicit App (Setup setup);
    ~App() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void unhandledException (const std::exception* exception, const juce::String& sourceFilename,
                             int lineNumber) override;
    void memoryWarningReceived() override;
    bool backButtonPressed() override;

    /** The text of the unhandled-exception log line. */
    static juce::String describeUnhandledException (const std::exception* exception,
                                                    const juce::String& sourceFilename, int lineNumber);

    bool databaseWritable = false;
    std::unique_ptr<AppLogger> logger;
    std::unique_ptr<AppSettings> settings;
    juce::String currentUser;
    juce::String lastLoginName;
    juce::File soundbankFolder;
    std::vector<UserProduct> products;
    int productSortMode = 1;
    std::unique_ptr<Api> api;
    std::unique_ptr<DownloadController::Impl> downloadController;
    std::unique_ptr<ImportController> importController;
    std::unique_ptr<SoundbankFolderController> soundbankFolderController;
    std::unique_ptr<LoginController> loginController;
    std::unique_ptr<ProductLoader> productLoader;
    /** productLoader when it is the real product controller (tests may supply a double). */
    ProductController* productController = nullptr;
    /** Made only when the library can be written. */
    std::unique_ptr<LicenseAgreementController> licenseAgreementController;
    /** What the check of the library file found: when another program holds it locked or it
        is damaged, the library stays empty, its file untouched, and initialise shows why. */
    LibraryFileCheck::Result libraryProblem;
    std::unique_ptr<SoundbankDatabase> database;
    /** The window side; null until initialise and after shutdown. */
    std::unique_ptr<UserInterface> userInterface;
    /** The one window, owned by userInterface; null until initialise and after shutdown. */
    MainWindow* mainWindow = nullptr;

    /** products and soundbankFolder are replaced on the message thread and read by the
        download thread, which works on copies. Writers replace them through these, under the
        lock that the copies take; the message thread may read them directly. */
    void publishProducts (std::vector<UserProduct> newProducts)
    {
        const juce::ScopedLock guard (sharedStateLock);
        products = std::move (newProducts);
    }
    void publishSoundbankFolder (const juce::File& folder)
    {
        const juce::ScopedLock guard (sharedStateLock);
        soundbankFolder = folder;
    }
    std::vector<UserProduct> copyProducts() const
    {
        const juce::ScopedLock guard (sharedStateLock);
        return products;
    }
    juce::File copySoundbankFolder() const
    {
        const juce::ScopedLock guard (sharedStateLock);
        return soundbankFolder;
    }

private:
    mutable juce::CriticalSection sharedStateLock;

    void openLibrary (Setup& setup);

    std::function<std::unique_ptr<UserInterface> (App&)> makeUserInterface;
};
