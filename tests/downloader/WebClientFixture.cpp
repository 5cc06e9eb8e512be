#include "tests/downloader/WebClientFixture.h"

#include <boost/asio/ssl.hpp>

namespace kestrova::test
{
void WebClientFixture::SetUp()
{
    // Under the test program's own temporary HOME, so parallel test processes never meet.
    folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                 .getNonexistentChildFile ("kestrova-webclient", "");
    ASSERT_TRUE (folder.createDirectory());

    server = std::make_unique<standin::StandInServer>();
    service = std::make_unique<standin::StandInService> (*server);
    caFile = writeCaFile (server->getCertificates(), "ca.pem");
    configuration = makeConfiguration (server->getBaseUrl() + "/rest", caFile);
    client = std::make_shared<org::openapitools::client::api::ApiClient> (configuration);
}

// GoogleTest also calls this after a fatal failure in SetUp(), when the pointers are still null.
// The service was built on a reference to the server, so it goes first.
void WebClientFixture::TearDown()
{
    service.reset();
    server.reset();
    folder.deleteRecursively();
}

std::shared_ptr<org::openapitools::client::api::ApiConfiguration>
WebClientFixture::makeConfiguration (const std::string& baseUrl, const std::string& caPath)
{
    auto config = std::make_shared<org::openapitools::client::api::ApiConfiguration>();
    config->setBaseUrl (baseUrl);

    // This is a copy: the settings below take effect only through setHttpConfig() at the end.
    auto httpConfig = config->getHttpConfig();
    // Bounds every request of a test; the stand-in answers in milliseconds.
    httpConfig.set_timeout (std::chrono::seconds (10));
    // Captures the path by value, because the callback runs when a connection is set up, after
    // this function has returned.
    httpConfig.set_ssl_context_callback (
        [caPath] (boost::asio::ssl::context& context)
        {
            context.load_verify_file (caPath);
        });
    config->setHttpConfig (httpConfig);
    return config;
}

std::string WebClientFixture::writeCaFile (const standin::TestCertificates& certificates,
                                           const std::string& name)
{
    const auto path = folder.getChildFile (name).getFullPathName().toStdString();
    certificates.writeCaFile (path);
    return path;
}
} // namespace kestrova::test
