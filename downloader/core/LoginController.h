#pragma once

#include "downloader/core/ControllerListeners.h"

#include <juce_events/juce_events.h>

class App;

/** Signs the user in to the web shop and out again, and tells the rest of the downloader.

    Three operations: a login with e-mail address and password (from the login form), a logout
    (from the header) and, at start-up, a login with the API key and token kept from an earlier
    run. The network work is the facade's (Api); this controller decides what the settings and
    the application object keep, starts loading the product list (App::productLoader) after a
    login and reports through its listeners:

        password accepted        loginStarted, loginSucceeded
        rejected / failed        loginStarted, loginFailed (text), loggedOut
        stored keys              loginStarted, loginSucceeded (checked only by the product load)
        no stored keys           loggedOut
        logout                   loggedOut, once the facade has dropped its keys
        product list failed      loggedOut

    Only a successful login changes "lastLoginName"; its keys are stored (sealed, see
    storeApiKeys) with "Stay logged in", and removed without it and at logout.

    Lifecycle: owned by the application object. Results that arrive after it is gone are
    dropped. Threads: message thread only; the facade's requests run on its pool and post their
    results back.
*/
class LoginController : public ProductControllerListener
{
public:
    using Listener = LoginControllerListener;

    static constexpr const char* rejectedText = "Email or password is incorrect!";

    explicit LoginController (App& app);
    ~LoginController();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Arguments are taken by value: the form that calls this is destroyed by loginStarted. */
    void login (juce::String email, juce::String password, bool stayLoggedIn);
    /** Clears the download queue (stopping the running download) before the facade logs out. */
    void logout();
    /** Posts the stored-key attempt to the message thread and returns at once. */
    void tryToLoginWithStoredCredentials();

    void productsUpdated() override {}
    void productsLoadingFailed (juce::String error) override;

private:
    void loginFinished (int result, const juce::String& email, bool stayLoggedIn,
                        const juce::String& apiKey, const juce::String& apiToken,
                        const juce::String& error);
    void loginWithStoredCredentials();
    void loadProducts();

    App& application;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoginController)
    JUCE_DECLARE_NON_COPYABLE (LoginController)
};
