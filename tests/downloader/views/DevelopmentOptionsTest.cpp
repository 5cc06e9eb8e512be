/*
 * Runs applyDevelopmentOptions on argument lists and looks at what changed in the App::Setup, then
 * starts an App from such a setup and searches its stored settings for the overridden address.
 */
#include "downloader/views/DevelopmentOptions.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/downloader/views/SignInFixture.h"
#include "tests/support/MessagePump.h"

namespace kestrova::test
{
TEST (DevelopmentOptions, TakeAnHttpsServiceAndItsCaFileOnly)
{
    const auto ca = juce::File::createTempFile (".pem");
    ASSERT_TRUE (ca.replaceWithText ("not read until a connection is made"));
    const struct
    {
        const char* name;
        juce::StringArray arguments;
        std::string baseUrl;
        bool trustsCa;
    } cases[] = {
        {"none", {}, "default", false},
        {"https service and CA", {"--service-url", "https://127.0.0.1:4443/rest", "--service-ca", ca.getFullPathName ()},
         "https://127.0.0.1:4443/rest", true},
        {"plain http is refused", {"--service-url", "http://127.0.0.1:8080/rest", "--service-ca", ca.getFullPathName ()},
         "default", false},
        {"missing CA file", {"--service-url", "https://127.0.0.1:4443/rest", "--service-ca", "/nonexistent/ca.pem"},
         "https://127.0.0.1:4443/rest", false},
        {"option without value", {"--service-url"}, "default", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        App::Setup setup;
        // A marker instead of a real address: a refused or incomplete option shows as "default"
        // left in place.
        setup.api.baseUrl = "default";
        applyDevelopmentOptions (setup, c.arguments);
        EXPECT_EQ (setup.api.baseUrl, c.baseUrl);
        // configureApi converts to true only once a function is set; it is not called here, so the
        // file's text never matters.
        EXPECT_EQ ((bool)setup.configureApi, c.trustsCa);
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so a failing case still
    // reaches this deletion.
    ca.deleteFile ();
}

TEST_F (SignInWindow, DevelopmentOptionsAreNeverStoredInTheSettings)
{
    stopApp ();
    App::Setup setup;
    applyDevelopmentOptions (setup, {"--service-url", "https://dev-service.example:4443/rest"});
    setup.schemaUpdateRunner = [] (SchemaUpdateJob& job) { job.run (nullptr); };
    App probe (std::move (setup));
    const auto& properties = probe.settings->userSettings->getAllProperties ();
    // With no stored values the loop below would pass without checking anything.
    ASSERT_GT (properties.size (), 0);
    for (const auto& value : properties.getAllValues ())
        EXPECT_FALSE (value.contains ("dev-service")) << value;
}
} // namespace kestrova::test
