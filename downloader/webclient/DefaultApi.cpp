/*
 * Turns each of two web service calls into a task that yields a filled model. An operation
 * collects headers and form values in local maps, hands them to the shared ApiClient and passes
 * the pending response to readReply. That chains checkResponse and then the JSON parsing behind
 * the response, so a throw in the check skips the parsing and comes out of the returned task.
 * Between calls the object keeps nothing but its client.
 */
#include "downloader/webclient/DefaultApi.h"

#include "downloader/webclient/ApiException.h"
#include "downloader/webclient/RefusedReply.h"

#include <sstream>

namespace org::openapitools::client::api
{
namespace
{
// Sent as the Accept header by both operations and searched for in the reply's Content-Type by
// checkResponse, so a change here alters the request and the check together.
const std::string responseMediaType = "application/json";

// The library compares header names without regard to case, but this plain map does not: a lookup
// in the copy needs the exact spelling the server sent.
std::map<std::string, std::string> copyHeaders (const web::http::http_response& response)
{
    return {response.headers().begin(), response.headers().end()};
}

// First step after the response: rejects error statuses and foreign content types, keeping
// the body for the error text, and otherwise yields the body text.
pplx::task<std::string> checkResponse (const web::http::http_response& response,
                                       const std::string& errorPrefix)
{
    if (response.status_code() >= 400)
    {
        // Passing true skips the library's own content type check, so an HTML error page can be
        // read too. The get() blocks this task thread until the whole body is there, because the
        // exception carries it as a finished stream.
        auto body = response.extract_utf8string (true).get();
        throw ApiException (response.status_code(), errorPrefix + response.reason_phrase(),
                            std::make_shared<std::stringstream> (std::move (body)),
                            copyHeaders (response));
    }

    const auto& headers = response.headers();
    const auto contentType = headers.find (web::http::header_names::content_type);
    // A reply without a Content-Type passes. The search is for a part of the value, so
    // "application/json; charset=utf-8" passes and "text/html" is refused.
    if (contentType != headers.end()
        && contentType->second.find (responseMediaType) == std::string::npos)
    {
        auto body = response.extract_utf8string (true).get();
        // The 500 is set here and is not the server's status: a 200 reply with an HTML page also
        // reaches the caller as an ApiException with code 500.
        throw ApiException (500, errorPrefix + "unexpected response type: " + contentType->second,
                            std::make_shared<std::stringstream> (std::move (body)),
                            copyHeaders (response));
    }

    return response.extract_string();
}

template <typename Model>
pplx::task<std::shared_ptr<Model>> readReply (pplx::task<web::http::http_response> request,
                                              const std::string& errorPrefix)
{
    // The prefix is captured by value because the steps run after readReply has returned. Both
    // steps take plain values, not tasks, so they are skipped when the request itself fails and
    // its exception passes on to the result.
    auto result = request
                      .then (
                          [errorPrefix] (web::http::http_response response)
                          {
                              return checkResponse (response, errorPrefix);
                          })
                      .then (
                          [] (std::string text)
                          {
                              // A value the model cannot take (a number out of its range,
                              // a text where a number belongs) is no answer to go on with.
                              auto model = std::make_shared<Model>();
                              if (! model->fromJson (web::json::value::parse (text)))
                                  throw RefusedReply (RefusedReply::Reason::unreadable,
                                                      "the answer does not fit its model");
                              return model;
                          });

    // The observer: takes every outcome, so a failure is observed even when the caller drops
    // the task. A caller that waits on the task still receives the exception.
    result.then (
        [] (pplx::task<std::shared_ptr<Model>> finished)
        {
            try
            {
                finished.get();
            }
            catch (...)
            {
            }
        });
    return result;
}
} // namespace

// The client must not be null: both operations use it without a check.
DefaultApi::DefaultApi (std::shared_ptr<ApiClient> client) : apiClient (std::move (client)) {}

pplx::task<std::shared_ptr<model::CredentialsResponse>>
DefaultApi::quellonV1TokensPost (std::string email, std::string password, std::string origin,
                                 std::string client_id) const
{
    const auto configuration = apiClient->getConfiguration();

    std::map<std::string, std::string> queryParams;
    // A copy of the default headers, so that what is added below applies to this request alone.
    std::map<std::string, std::string> headerParams (configuration->getDefaultHeaders());
    std::map<std::string, std::string> formParams;
    std::map<std::string, std::shared_ptr<model::HttpContent>> fileParams;

    // Replaces an Accept value that the default headers may have brought along.
    headerParams["Accept"] = responseMediaType;

    formParams["email"] = ApiClient::parameterToString (std::move (email));
    formParams["password"] = ApiClient::parameterToString (std::move (password));
    formParams["origin"] = ApiClient::parameterToString (std::move (origin));
    formParams["client_id"] = ApiClient::parameterToString (std::move (client_id));

    // The body argument is null because the four values travel as form parameters, in line with
    // the content type given last.
    auto request =
        apiClient->callApi ("/quellon/v1/tokens", "POST", queryParams, nullptr, headerParams,
                            formParams, fileParams, "application/x-www-form-urlencoded");
    return readReply<model::CredentialsResponse> (std::move (request),
                                                  "error calling quellonV1TokensPost: ");
}

pplx::task<std::shared_ptr<model::UserProductsResponse>> DefaultApi::listProducts() const
{
    const auto configuration = apiClient->getConfiguration();

    std::map<std::string, std::string> queryParams;
    std::map<std::string, std::string> headerParams (configuration->getDefaultHeaders());
    std::map<std::string, std::string> formParams;
    std::map<std::string, std::shared_ptr<model::HttpContent>> fileParams;

    headerParams["Accept"] = responseMediaType;

    // Runs after the defaults were copied, so a stored key replaces a default header of the same
    // name. With an empty key the header is not touched, and a default of that name would still be
    // sent.
    for (const char* keyName : { "M-Api-Key", "M-Api-Token" })
    {
        const auto key = configuration->getApiKey (keyName);
        if (! key.empty())
            headerParams[keyName] = key;
    }

    auto request = apiClient->callApi ("/downloader/1.0/products", "GET", queryParams, nullptr,
                                       headerParams, formParams, fileParams, "application/json");
    return readReply<model::UserProductsResponse> (std::move (request),
                                                   "error calling listProducts: ");
}
} // namespace org::openapitools::client::api
