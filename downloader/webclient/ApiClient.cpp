#include "downloader/webclient/ApiClient.h"

#include "downloader/webclient/ApiException.h"
#include "downloader/webclient/ModelBase.h"
#include "downloader/webclient/MultipartFormData.h"

#include <sstream>

namespace org::openapitools::client::api
{
ApiClient::ApiClient (std::shared_ptr<ApiConfiguration> config) : configuration (std::move (config))
{
}

std::shared_ptr<ApiConfiguration> ApiClient::getConfiguration() const
{
    return configuration;
}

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

    web::http::client::http_client client (web::uri (configuration->getBaseUrl()),
                                           configuration->getHttpConfig());
    web::http::http_request request;

    for (const auto& [name, value] : headerParams)
        request.headers().add (name, value);

    if (! fileParams.empty())
    {
        model::MultipartFormData multipart;
        for (const auto& [name, value] : formParams)
            multipart.add (model::ModelBase::toHttpContent (name, value, std::string()));
        for (const auto& [name, part] : fileParams)
            multipart.add (model::ModelBase::toHttpContent (name, part));

        std::stringstream text;
        multipart.writeTo (text);
        request.set_body (text.str(), "multipart/form-data; boundary=" + multipart.getBoundary());
    }
    else if (postBody != nullptr)
    {
        std::stringstream text;
        postBody->writeTo (text);
        request.set_body (text.str(), contentType);
    }
    else if (contentType == "application/json")
    {
        auto json = web::json::value::object();
        for (const auto& [name, value] : formParams)
            json[name] = model::ModelBase::toJson (value);
        if (! formParams.empty())
            request.set_body (json);
    }
    else
    {
        web::uri_builder formData;
        for (const auto& [name, value] : formParams)
            formData.append_query (name, value, true);
        if (! formParams.empty())
            request.set_body (formData.query(), "application/x-www-form-urlencoded");
    }

    web::uri_builder target (path);
    for (const auto& [name, value] : queryParams)
        target.append_query (name, value, true);
    request.set_request_uri (target.to_uri());
    request.set_method (method);

    if (! request.headers().has (web::http::header_names::user_agent))
        request.headers().add (web::http::header_names::user_agent, configuration->getUserAgent());

    return client.request (request);
}
} // namespace org::openapitools::client::api
