#pragma once

#include "downloader/core/ControllerListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

class App;

/** Where the controllers meet the window: turns login and product-list events into the content
    of the main component (login form, login progress) and into messages.

        loginStarted            a new LoginLoadingView at 0
        loginSucceeded          0.1 when the progress view is the content, else nothing
        productsLoadingProgress 0.1 + 0.9 × p (single precision) likewise
        loginFailed             error message "Failed to login"
        productsLoadingFailed   error message "Error loading products"
        uninstallStarted        waiting message "Uninstalling soundbank. Please wait..."
        uninstallFinished       error message with the error text, or the success message
        loggedOut               a new LoginView; an open message stays in front of it
        moveStarted             a "Move soundbanks" progress overlay at 0
        moveProgress            its progress and "Moving \"<name>\"..." while it is shown
        moveFinished            the error message, or "Soundbanks were successfully moved."
        productsUpdated         the signed-in layout (SoundBankView), built once from a
                                posted message; later updates leave it in place
        downloadFinished        error message "Download soundbank: <package>" for a failed
                                download; extraction errors get the retry advice
        soundbankImported       error message "Download soundbank: <file>" for a failed import

    It owns no view: the main component owns what it is given.

    Lifecycle: built with the window by the program's user interface, registered with the
    controllers there, and removed from them by its destructor.
    Threads: message thread only. */
class ViewController : public LoginControllerListener,
                       public ProductControllerListener,
                       public DownloadControllerListener,
                       public SoundbankFolderControllerListener,
                       public ImportControllerListener
{
public:
    explicit ViewController (App& application);
    ~ViewController ();

    /** Adds itself to the login, product, download, soundbank folder and import controllers'
        lists. */
    void registerWithControllers ();

    void loginStarted () override;
    void loginSucceeded () override;
    void loginFailed (juce::String error) override;
    void loggedOut () override;

    void productsLoadingProgress (float progress) override;
    void productsLoadingFailed (juce::String error) override;
    void uninstallStarted (long long productId) override;
    void uninstallFinished (long long productId, juce::String error) override;
    void productsUpdated () override;

    void downloadFinished (long long packageId, std::vector<juce::File> files,
                           DownloadResult result) override;
    void soundbankImported (juce::File soundbankFile, ImportResult result) override;

    /** The message text of a failed download: extraction errors (kind 2) lose their trailing
        full stops and get the retry advice; other kinds are shown as they come. */
    static juce::String downloadErrorText (const DownloadResult& result);
    /** The message text of a failed import, by its status. */
    static juce::String importErrorText (const juce::File& soundbankFile, int status);

    void moveStarted () override;
    void moveProgress (float progress, juce::String name) override;
    void moveFinished (juce::Result result) override;
    void soundbankFolderChanged () override {}

    /** "Database is not writable" over an empty window; OK and the close button both quit. */
    void showDatabaseNotWritableError ();
    /** An error message of that kind over an empty window; OK and the close button both quit. */
    void showQuittingError (const juce::String& title, const juce::String& text);

private:
    /** The login progress view when it is the content, else null. */
    class LoginLoadingView* findLoadingView () const;

    App& application;
    /** The running move's progress overlay; empty once a later overlay replaced it. */
    juce::WeakReference<juce::Component> moveProgressOverlay;
};
