#pragma once

#include "downloader/webclient/ApiClient.h"
#include "downloader/webclient/model/CredentialsResponse.h"
#include "downloader/webclient/model/UserProductsResponse.h"

#include <memory>
#include <string>

namespace org::openapitools::client::api
{
/** The two operations of the publisher's web service that the downloader calls: the
    login-token request and the product list.

    Lives for one call: construct, call one operation, wait for the task, destroy. The request
    is built on the calling thread; the replies are checked and parsed on the HTTP library's
    task threads. Every failure of the exchange arrives through the returned task
    (ApiException for an error status or a non-JSON reply, http_exception for transport
    failures, json_exception for a body that is not JSON, RefusedReply for a body that its
    model refuses, a refused redirect or an answer beyond the size bound); only a base URL
    that is not a valid URI raises from the call itself. Each returned task also carries an
    internal observer, so a caller that drops it without waiting can never end the process
    with an unobserved exception.
*/
class DefaultApi
{
public:
    explicit DefaultApi (std::shared_ptr<ApiClient> apiClient);
    virtual ~DefaultApi() = default;

    /** POST "/quellon/v1/tokens" with the four values as a form body, sent unchanged. */
    pplx::task<std::shared_ptr<model::CredentialsResponse>>
    quellonV1TokensPost (std::string email, std::string password, std::string origin,
                         std::string client_id) const;

    /** GET "/downloader/1.0/products" with the stored api key and token as headers, each only
        when it is not empty. */
    pplx::task<std::shared_ptr<model::UserProductsResponse>> listProducts() const;

private:
    std::shared_ptr<ApiClient> apiClient;
};
} // namespace org::openapitools::client::api
