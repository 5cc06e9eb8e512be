#pragma once

#include <cpprest/http_client.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace org::openapitools::client::api
{
/** The one configuration of the web client: base URL of the service, the HTTP client settings
    (time-out, certificate checks), the default headers, the api keys sent as headers of the
    same names ("M-Api-Key", "M-Api-Token") and the user agent.

    Created once by the facade's owner and shared by pointer with the ApiClient and the package
    download; every request reads it when it is built, so a change applies from the next
    request on. The api keys are written by the facade's pool thread and the message thread
    while requests are built on others, so the key map has its own lock; the other settings
    are set once before the first request. The bound on an answer's size is the named constant
    but in tests, which set a smaller one to keep their documents small.
*/
class ApiConfiguration
{
public:
    ApiConfiguration() = default;
    virtual ~ApiConfiguration() = default;

    web::http::client::http_client_config& getHttpConfig();
    void setHttpConfig (const web::http::client::http_client_config& config);

    std::string getBaseUrl() const;
    void setBaseUrl (const std::string& url);

    std::string getUserAgent() const;

    std::map<std::string, std::string>& getDefaultHeaders();
    const std::map<std::string, std::string>& getDefaultHeaders() const;

    /** The stored value, or an empty string when the name was never set. */
    std::string getApiKey (const std::string& name) const;

    /** Inserts or replaces; storing an empty value clears the key. */
    void setApiKey (const std::string& name, const std::string& value);

    /** The largest body of an answer that an API call takes: maxDocumentSize. */
    size_t getMaxDocumentSize() const;
    void setMaxDocumentSize (size_t bytes);

    /** The bound on an API answer's body; beyond it the answer is refused. */
    static constexpr size_t maxDocumentSize = 16 * 1024 * 1024;

private:
    std::string baseUrl;
    std::map<std::string, std::string> defaultHeaders;
    mutable std::mutex apiKeyLock;
    std::map<std::string, std::string> apiKeys; // guarded by apiKeyLock
    web::http::client::http_client_config httpConfig;
    std::string userAgent;
    std::atomic<size_t> documentSizeBound { maxDocumentSize };
};
} // namespace org::openapitools::client::api
