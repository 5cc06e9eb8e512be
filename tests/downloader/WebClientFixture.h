#pragma once

#include "downloader/webclient/ApiClient.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "tests/downloader/standin/StandInService.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace kestrova::test
{
/** A stand-in of the web service on 127.0.0.1 and a client configuration that points at it
    ("/rest" under the stand-in's base URL) and trusts its throw-away CA through the TLS
    context's verify file. Certificate verification stays on. */
class WebClientFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A configuration for the stand-in, trusting the CA in the given file. */
    static std::shared_ptr<org::openapitools::client::api::ApiConfiguration>
    makeConfiguration (const std::string& baseUrl, const std::string& caFile);

    /** Writes a CA certificate into the fixture's temporary folder and returns its path. */
    std::string writeCaFile (const standin::TestCertificates& certificates,
                             const std::string& name);

    std::unique_ptr<standin::StandInServer> server;
    std::unique_ptr<standin::StandInService> service;
    std::shared_ptr<org::openapitools::client::api::ApiConfiguration> configuration;
    std::shared_ptr<org::openapitools::client::api::ApiClient> client;
    juce::File folder;
    std::string caFile;
};
} // namespace kestrova::test
