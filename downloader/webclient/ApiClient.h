#pragma once

#include "downloader/webclient/ApiConfiguration.h"
#include "downloader/webclient/HttpContent.h"
#include "downloader/webclient/IHttpBody.h"

#include <cpprest/http_client.h>

#include <map>
#include <memory>
#include <string>

namespace org::openapitools::client::api
{
/** Builds and sends the requests of the service operations from the shared configuration.

    Created once over the configuration and shared by pointer. callApi runs on the caller's
    thread and returns at once; the request itself runs on the HTTP library's task threads.
    A fresh http_client is made for every call, so configuration changes apply to the next
    call. callApi only reads the configuration.

    Answers are bounded: a redirect is followed only within the configured service's origin
    (RedirectRules; the api key and token go nowhere else), and an answer's body may hold at
    most the configuration's maximum document size (ApiConfiguration::maxDocumentSize, 16 MiB).
    Both are refused with a RefusedReply through the task.
*/
class ApiClient
{
public:
    explicit ApiClient (std::shared_ptr<ApiConfiguration> configuration);
    virtual ~ApiClient() = default;

    std::shared_ptr<ApiConfiguration> getConfiguration() const;

    static std::string parameterToString (std::string value);

    /** Builds one request and sends it; the task completes with the response, whatever its
        status, after the redirects within the service's origin. Raises ApiException 400 for a
        malformed call before anything is sent, and the URI parser's exception for an invalid
        base URL or path. Transport, TLS and time-out failures complete the returned task with
        the library's exception, a refused redirect or an answer beyond the bound with a
        RefusedReply (a body cut off by the bound fails when it is read). */
    pplx::task<web::http::http_response>
    callApi (const std::string& path, const std::string& method,
             const std::map<std::string, std::string>& queryParams,
             const std::shared_ptr<model::IHttpBody>& postBody,
             const std::map<std::string, std::string>& headerParams,
             const std::map<std::string, std::string>& formParams,
             const std::map<std::string, std::shared_ptr<model::HttpContent>>& fileParams,
             const std::string& contentType) const;

private:
    std::shared_ptr<ApiConfiguration> configuration;
};
} // namespace org::openapitools::client::api
