/*
 * Gives a caller consent from the stored setting, or shows the agreement and passes the user's
 * decision on. An acceptance is written before the callback runs, so a request made from inside
 * that callback already finds it. A refusal is not stored, so the next request shows the agreement
 * again.
 */
#include "downloader/core/LicenseAgreementController.h"

#include "downloader/core/App.h"

LicenseAgreementController::LicenseAgreementController (App& app) : application (app)
{
    // The login controller must exist by now and outlive this object: the destructor goes through
    // the same pointer.
    application.loginController->addListener (this);
}

LicenseAgreementController::~LicenseAgreementController ()
{
    application.loginController->removeListener (this);
}

void LicenseAgreementController::obtainSoundbankLicenseAgreementAcceptance (
    std::function<void (bool)>&& callback)
{
    if (application.settings->userSettings->getBoolValue (
            SettingsKeys::wasSoundbankLicenseAgreementAccepted))
    {
        callback (true);
        return;
    }
    if (application.userInterface == nullptr)
    {
        callback (false);
        return;
    }
    // If this object is gone when the decision arrives, nothing is stored and the callback is not
    // called.
    application.userInterface->showLicenseAgreement (
        [weakThis = juce::WeakReference<LicenseAgreementController> (this),
         callback = std::move (callback)] (bool accepted)
        {
            if (auto* controller = weakThis.get ())
                controller->decided (accepted, callback);
        });
}

void LicenseAgreementController::decided (bool accepted, const std::function<void (bool)>& callback)
{
    if (accepted)
    {
        application.settings->userSettings->setValue (
            SettingsKeys::wasSoundbankLicenseAgreementAccepted, true);
        juce::Logger::writeToLog (
            "[LicenseAgreementController] Soundbank license agreement was accepted.");
    }
    callback (accepted);
}

void LicenseAgreementController::loggedOut ()
{
    application.settings->userSettings->setValue (
        SettingsKeys::wasSoundbankLicenseAgreementAccepted, false);
}
