/*
 * Turns logins, logouts and stored-key attempts into facade calls, records the outcome in the
 * application object and the settings, and then notifies the listeners. Both ways of logging in
 * set currentUser before loginSucceeded goes out and start the product load after it. Facade
 * answers and posted calls come back through weak references, so they do nothing once the
 * controller is gone.
 */
#include "downloader/core/LoginController.h"

#include "downloader/core/App.h"
#include "downloader/core/ProductLoader.h"

LoginController::LoginController (App& app) : application (app) {}

LoginController::~LoginController()
{
    // Cleared first, so a weak reference still waiting in a callback yields null from here on,
    // before the members are destroyed.
    masterReference.clear();
}

void LoginController::addListener (Listener* listener)
{
    // The list holds bare pointers, so a listener has to remove itself before it is destroyed.
    // Adding the same one twice has no further effect.
    listeners.add (listener);
}

void LoginController::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void LoginController::login (juce::String email, juce::String password, bool stayLoggedIn)
{
    juce::Logger::writeToLog ("[LoginController] Logging in " + ApiLog::nameAccount (email).quoted());
    // Nobody counts as signed in while the request runs; after a failed login the name simply
    // stays empty.
    application.currentUser.clear();
    listeners.call ([] (Listener& l) { l.loginStarted(); });

    application.api->login (email, password,
                            [weak = juce::WeakReference<LoginController> (this), email, stayLoggedIn] (
                                Api::LoginResult result, Api::ApiKeys keys, juce::String error)
                            {
                                if (auto* self = weak.get())
                                    self->loginFinished ((int) result, email, stayLoggedIn, keys.apiKey,
                                                         keys.apiToken, error);
                            });
}

void LoginController::loginFinished (int result, const juce::String& email, bool stayLoggedIn,
                                     const juce::String& apiKey, const juce::String& apiToken,
                                     const juce::String& error)
{
    if (result == (int) Api::LoginResult::success)
    {
        application.currentUser = email;
        application.lastLoginName = email;
        application.settings->userSettings->setValue (SettingsKeys::lastLoginName, email);
        if (stayLoggedIn)
        {
            juce::Logger::writeToLog ("[LoginController] Storing API keys");
            storeApiKeys (*application.settings, { apiKey, apiToken });
        }
        else
        {
            // Also removes keys kept by an earlier run.
            storeApiKeys (*application.settings, {});
        }
        listeners.call ([] (Listener& l) { l.loginSucceeded(); });
        // Comes after loginSucceeded because a failing load ends in loggedOut, which must not
        // reach the listeners first.
        loadProducts();
        return;
    }

    // Only rejected credentials get the fixed text; other failures show the facade's own.
    const auto text = result == (int) Api::LoginResult::invalidCredentials ? juce::String (rejectedText) : error;
    listeners.call ([&text] (Listener& l) { l.loginFailed (text); });
    listeners.call ([] (Listener& l) { l.loggedOut(); });
}

void LoginController::logout()
{
    juce::Logger::writeToLog ("[LoginController] Logging out");
    application.downloadController->clearQueue();
    // The user name and the stored keys are dropped in the callback, before loggedOut goes out, so
    // listeners find them already cleared.
    application.api->logout (
        [weak = juce::WeakReference<LoginController> (this)]
        {
            auto* self = weak.get();
            if (self == nullptr)
                return;
            self->application.currentUser.clear();
            storeApiKeys (*self->application.settings, {});
            self->listeners.call ([] (Listener& l) { l.loggedOut(); });
        });
}

void LoginController::tryToLoginWithStoredCredentials()
{
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<LoginController> (this)]
        {
            if (auto* self = weak.get())
                self->loginWithStoredCredentials();
        });
}

void LoginController::loginWithStoredCredentials()
{
    const auto keys = readStoredApiKeys (*application.settings);
    // One non-empty half is enough for an attempt; only when both are empty is the user reported
    // as logged out without a try.
    if (keys.apiKey.isEmpty() && keys.apiToken.isEmpty())
    {
        listeners.call ([] (Listener& l) { l.loggedOut(); });
        return;
    }

    listeners.call ([] (Listener& l) { l.loginStarted(); });
    juce::Logger::writeToLog ("[LoginController] Trying stored API keys...");
    // Not checked here: keys the shop no longer accepts make the product load fail, which
    // ends in loggedOut.
    application.api->setApiKeys (keys);
    // No address was typed on this path, so the name of the last successful login stands in for
    // it.
    application.api->setAccountName (application.lastLoginName);
    application.currentUser = application.lastLoginName;
    listeners.call ([] (Listener& l) { l.loginSucceeded(); });
    loadProducts();
}

void LoginController::loadProducts()
{
    if (application.productLoader != nullptr)
        application.productLoader->loadProducts();
}

// Only sends the notice: the keys in the settings are not removed here, so a later start can try
// them again.
void LoginController::productsLoadingFailed (juce::String)
{
    // The view controller shows the text through its own product listener.
    listeners.call ([] (Listener& l) { l.loggedOut(); });
}
