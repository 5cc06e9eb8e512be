#pragma once

#include <string>

namespace org::openapitools::client::api
{
/** The root URL of the publisher's web service: "https://", the shop host fixed at build time,
    then "/rest". The facade sets it as the configuration's base URL by default; tests and
    manual runs give another base URL to the configuration instead. */
std::string getDefaultApiRootUrl();
} // namespace org::openapitools::client::api
