#pragma once

#include "downloader/core/ControllerListeners.h"

#include <functional>

class App;

/** Asks for the soundbank licence agreement before soundbanks are downloaded or imported, once
    per login: an acceptance is kept in the setting "wasSoundbankLicenseAgreementAccepted" and
    forgotten at every logout notice of the login controller.

    Lifecycle: owned by the application object, built and registered with the login controller
    only when the library can be written; it leaves the login controller's list when destroyed.
    Threads: message thread only. */
class LicenseAgreementController : public LoginControllerListener
{
public:
    explicit LicenseAgreementController (App& app);
    ~LicenseAgreementController ();

    /** Calls back with true at once (before returning) when the agreement was accepted before;
        otherwise shows it through the application's user interface and calls back with the
        user's decision later. Without a user interface nobody can accept: false at once. */
    void obtainSoundbankLicenseAgreementAcceptance (std::function<void (bool)>&& callback);

    void loggedOut () override;

private:
    void decided (bool accepted, const std::function<void (bool)>& callback);

    App& application;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LicenseAgreementController)
    JUCE_DECLARE_NON_COPYABLE (LicenseAgreementController)
};
