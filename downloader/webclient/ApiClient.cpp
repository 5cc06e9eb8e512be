/*
 * Turns the pieces of one web service call into an HTTP request, sends it and follows redirects
 * within the service's own origin under a size bound. callApi checks the parameter mix, fixes
 * headers, body and bound in a BuiltRequest, then hands it to send. send makes a new library
 * request from that record for each hop and calls itself until an answer is no redirect or is
 * refused. Bad parameters raise directly from callApi, whereas refused replies surface through the
 * returned task.
 */
#include "downloader/webclient/ApiClient.h"

#include "downloader/webclient/ApiException.h"
#include "downloader/webclient/ModelBase.h"
#include "downloader/webclient/MultipartFormData.h"
#include "downloader/webclient/RedirectRules.h"
#include "downloader/webclient/RefusedReply.h"

#include <optional>
#include <sstream>

namespace org::openapitools::client::api
{
namespace
{
// Shared by the check on the announced length and the check on arriving bytes, so both refusals
// read the same.
std::string describeSizeBound (size_t bound)
{
    return "answer larger than " + std::to_string (bound) + " bytes refused";
}

/** One request as built, kept so that a redirect within the service's origin can send it
    again. */
struct BuiltRequest
{
    std::string method;
    web::http::http_headers headers;
    std::optional<std::pair<std::string, std::string>> body; // text and content type
    // callApi sets this before sending; left at 0, it would refuse an answer with even one byte.
    size_t sizeBound = 0;

    web::http::http_request make (const web::uri& resource) const
    {
        web::http::http_request request (method);
        // Headers go in before the body: assigned after set_body, they would wipe the content type
        // and length it adds.
        request.headers() = headers;
        if (body)
            request.set_body (body->first, body->second);
        request.set_request_uri (resource);
        // The library stops a transfer whose progress report raises: a document beyond the
        // bound is never held whole, whatever its headers announced.
        request.set_progress_handler (
            [bound = sizeBound] (web::http::message_direction::direction direction,
                                 utility::size64_t bytes)
            {
                // The count is the running total of the transfer, and uploads are not bounded.
                // With a bound of 1000, byte 1000 still passes and a total of 1001 raises.
                if (direction == web::http::message_direction::download && bytes > bound)
                    throw RefusedReply (RefusedReply::Reason::tooLarge, describeSizeBound (bound));
            });
        return request;
    }
};

/** Observes the end of an answer that is not used, so that its failure is never left
    unobserved. */
void dropBody (const web::http::http_response& response)
{
    // The continuation takes the task itself, not its result, so it also runs when the body fails;
    // wait() then rethrows and the catch consumes the error. The task library ends the program
    // over an exception nobody observed.
    response.content_ready().then (
        [] (pplx::task<web::http::http_response> done)
        {
            try
            {
                done.wait();
            }
            catch (...)
            {
            }
        });
}

// Sends one hop and continues when the headers are in, possibly before the body, so a body that
// outgrows its bound later fails the reading of it, not this task. Error statuses are not judged
// here. The captured copies keep the request and client alive until then.
pplx::task<web::http::http_response>
send (std::shared_ptr<const BuiltRequest> built, web::http::client::http_client client,
      web::uri resource, web::uri serviceOrigin, int hops)
{
    const auto base = client.base_uri();
    const auto address = RedirectRules::join (base, resource);
    return client.request (built->make (resource))
        .then (
            [=] (web::http::http_response response) -> pplx::task<web::http::http_response>
            {
                // A missing Content-Length reads as 0 and passes; the progress handler bounds such
                // an answer.
                if (response.headers().content_length() > built->sizeBound)
                {
                    dropBody (response);
                    throw RefusedReply (RefusedReply::Reason::tooLarge,
                                        describeSizeBound (built->sizeBound));
                }

                const auto target = RedirectRules::findTarget (response, address);
                if (! target)
                    return pplx::task_from_result (response);

                dropBody (response);
                // serviceOrigin is handed on unchanged, so each target is compared with the
                // configured origin, not with the previous hop. This runs before the hop count, so
                // a foreign target is reported as such even at the limit.
                if (! RedirectRules::isSameOrigin (*target, serviceOrigin))
                    throw RefusedReply (RefusedReply::Reason::redirected,
                                        "redirect to another origin refused: " +
                                            RedirectRules::describeOrigin (*target));
                // hops counts the redirects already followed and is 0 for the first answer, so
                // maxHops redirects are followed and the next one raises.
                if (hops >= RedirectRules::maxHops)
                    throw RefusedReply (RefusedReply::Reason::redirectedTooOften,
                                        "more than " + std::to_string (RedirectRules::maxHops) +
                                            " redirects");

                // See Other asks for the target with a GET; every other redirect repeats the
                // request as it was.
                auto next = built;
                if (response.status_code() == web::http::status_codes::SeeOther &&
                    built->method != web::http::methods::GET)
                {
                    // Changes a copy, because the record is shared and const. The content headers
                    // go with the body they described.
                    auto asGet = std::make_shared<BuiltRequest> (*built);
                    asGet->method = web::http::methods::GET;
                    asGet->body.reset();
                    asGet->headers.remove (web::http::header_names::content_type);
                    asGet->headers.remove (web::http::header_names::content_length);
                    next = asGet;
                }
                // Built on the origin alone, since the library puts a client's base path before
                // the resource: with base path /api, a target /api/x would become /api/api/x.
                const web::http::client::http_client nextClient (RedirectRules::getOrigin (*target),
                                                                 client.client_config());
                return send (next, nextClient, RedirectRules::getResource (*target),
                             serviceOrigin, hops + 1);
            });
}
} // namespace

ApiClient::ApiClient (std::shared_ptr<ApiConfiguration> config) : configuration (std::move (config))
{
}

// The object is shared, and callApi reads it anew on each call, so a change reaches later
// requests.
std::shared_ptr<ApiConfiguration> ApiClient::getConfiguration() const
{
    return configuration;
}

// Returns the text unencoded; callApi encodes query and form values as it appends them, and
// encoding here would do it twice.
std::string ApiClient::parameterToString (std::string value)
{
    return value;
}

pplx::task<web::http::http_response>
ApiClient::callApi (const std::string& path, const std::string& method,
                    const std::map<std::string, std::string>& queryParams,
                    const std::shared_ptr<model::IHttpBody>& postBody,
                    const std::map<std::string, std::string>& headerParams,
                    const std::map<std::string, std::string>& formParams,
                    const std::map<std::string, std::shared_ptr<model::HttpContent>>& fileParams,
                    const std::string& contentType) const
{
    if (postBody != nullptr && ! formParams.empty())
        throw ApiException (400, "Cannot have body and form params");

    if (postBody != nullptr && ! fileParams.empty())
        throw ApiException (400, "Cannot have body and file params");

    if (postBody == nullptr && ! fileParams.empty() && contentType != "multipart/form-data")
        throw ApiException (
            400, "Operations with file parameters must be called with multipart/form-data");

    // Redirects must come back unfollowed, or send could not check their origin or count them.
    const web::uri baseUrl (configuration->getBaseUrl());
    // Made now, so that an invalid base URL raises from the call, before anything is sent.
    const web::http::client::http_client client (
        baseUrl, RedirectRules::withoutFollowing (configuration->getHttpConfig()));

    auto built = std::make_shared<BuiltRequest>();
    built->method = method;
    built->sizeBound = configuration->getMaxDocumentSize();

    // Adding a name that differs only in letter case from an earlier one joins both values with a
    // comma.
    for (const auto& [name, value] : headerParams)
        built->headers.add (name, value);

    if (! fileParams.empty())
    {
        model::MultipartFormData multipart;
        for (const auto& [name, value] : formParams)
            multipart.add (model::ModelBase::toHttpContent (name, value, std::string()));
        for (const auto& [name, part] : fileParams)
            multipart.add (model::ModelBase::toHttpContent (name, part));

        // Written out to memory, because a stream could be read only once and a redirect may need
        // the body again.
        std::stringstream text;
        multipart.writeTo (text);
        built->body = {text.str(), "multipart/form-data; boundary=" + multipart.getBoundary()};
    }
    else if (postBody != nullptr)
    {
        std::stringstream text;
        postBody->writeTo (text);
        built->body = {text.str(), contentType};
    }
    else if (contentType == "application/json")
    {
        auto json = web::json::value::object();
        for (const auto& [name, value] : formParams)
            json[name] = model::ModelBase::toJson (value);
        // As the library's JSON body: a Content-Type among the headers stays.
        const auto typeHeader = built->headers.find (web::http::header_names::content_type);
        // Without fields no body is set at all, not an empty JSON object.
        if (! formParams.empty())
            built->body = {json.serialize(), typeHeader != built->headers.end()
                                                 ? typeHeader->second
                                                 : std::string ("application/json")};
    }
    else
    {
        // Borrows the query builder for its escaping: a value a&b becomes a%26b and cannot split
        // into two fields.
        web::uri_builder formData;
        for (const auto& [name, value] : formParams)
            formData.append_query (name, value, true);
        if (! formParams.empty())
            built->body = {formData.query(), "application/x-www-form-urlencoded"};
    }

    // The path is parsed as a URI, so it must arrive already escaped; an invalid one raises from
    // the call.
    web::uri_builder target (path);
    for (const auto& [name, value] : queryParams)
        target.append_query (name, value, true);
    const auto resource = target.to_uri();

    // A caller's own User-Agent wins; adding a second would join the two.
    if (! built->headers.has (web::http::header_names::user_agent))
        built->headers.add (web::http::header_names::user_agent, configuration->getUserAgent());

    return send (built, client, resource, RedirectRules::getOrigin (baseUrl), 0);
}
} // namespace org::openapitools::client::api
