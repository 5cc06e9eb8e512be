/*
 * Keeps the web client's settings and gives them out in two ways: the HTTP settings and the
 * default headers as references, which a caller can edit in place, the strings as copies. The key
 * map is read and written under its mutex and the size bound is atomic, so these two may change
 * while requests are built.
 */
#include "downloader/webclient/ApiConfiguration.h"

namespace org::openapitools::client::api
{
web::http::client::http_client_config& ApiConfiguration::getHttpConfig()
{
    return httpConfig;
}

void ApiConfiguration::setHttpConfig (const web::http::client::http_client_config& config)
{
    httpConfig = config;
}

std::string ApiConfiguration::getBaseUrl() const
{
    return baseUrl;
}

void ApiConfiguration::setBaseUrl (const std::string& url)
{
    baseUrl = url;
}

std::string ApiConfiguration::getUserAgent() const
{
    return userAgent;
}

std::map<std::string, std::string>& ApiConfiguration::getDefaultHeaders()
{
    return defaultHeaders;
}

const std::map<std::string, std::string>& ApiConfiguration::getDefaultHeaders() const
{
    return defaultHeaders;
}

std::string ApiConfiguration::getApiKey (const std::string& name) const
{
    // The lock is held until the value has been copied, so a concurrent setApiKey cannot change
    // the string during the copy.
    std::lock_guard lock (apiKeyLock);
    const auto it = apiKeys.find (name);
    return it != apiKeys.end() ? it->second : std::string();
}

void ApiConfiguration::setApiKey (const std::string& name, const std::string& value)
{
    std::lock_guard lock (apiKeyLock);
    apiKeys[name] = value;
}

size_t ApiConfiguration::getMaxDocumentSize() const
{
    return documentSizeBound.load();
}

void ApiConfiguration::setMaxDocumentSize (size_t bytes)
{
    documentSizeBound = bytes;
}
} // namespace org::openapitools::client::api
