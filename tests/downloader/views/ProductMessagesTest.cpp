/*
 * Sends product events straight to the view controller and reads back the title and text of the
 * message overlay that each one brings up. The cases run one after another in a single window, so
 * every event has to replace the message left by the one before. A last test asks the user
 * interface for the licence agreement and checks the type of the overlay's content.
 */
#include "downloader/views/LicenseAgreementOverlay.h"
#include "downloader/views/MessageOverlay.h"
#include "tests/downloader/views/SignInFixture.h"
#include "tests/support/MessagePump.h"

namespace kestrova::test
{
TEST_F (SignInWindow, ProductEventsShowTheirMessages)
{
    app->initialise ({});
    const struct
    {
        const char* name;
        std::function<void (ViewController&)> event;
        juce::String title, text;
    } cases[] = {
        { "load failed", [] (ViewController& v) { v.productsLoadingFailed ("Internal error (P01)"); },
          "Error loading products", "Internal error (P01)" },
        { "uninstall started", [] (ViewController& v) { v.uninstallStarted (3); }, "Uninstall soundbank",
          "Uninstalling soundbank. Please wait..." },
        { "uninstall failed",
          [] (ViewController& v) { v.uninstallFinished (3, "/a.sonivo: Could not delete file.\n/b.sonivo: Could not delete file."); },
          "Uninstall soundbank", "/a.sonivo: Could not delete file.\n/b.sonivo: Could not delete file." },
        { "uninstalled", [] (ViewController& v) { v.uninstallFinished (3, {}); }, "Uninstall soundbank",
          "Successfully uninstalled soundbank!" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.event (viewController ());
        auto* shown = message ();
        // Stops the whole test when no message is up, since the labels are read through this
        // pointer next. For the uninstall events the second argument decides the text: an error is
        // shown word for word, an empty one gives the success line.
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->titleLabel.getText (), c.title);
        EXPECT_EQ (shown->messageLabel.getText (), c.text);
    }
}

TEST_F (SignInWindow, TheWindowShowsTheLicenceAgreementWhenAsked)
{
    app->initialise ({});
    app->userInterface->showLicenseAgreement ([] (bool) {});
    EXPECT_NE (dynamic_cast<LicenseAgreementOverlay*> (&main ().getOverlay ()->getContent ()), nullptr);
}
} // namespace kestrova::test
