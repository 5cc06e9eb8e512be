/*
 * Converts an api key and a token to JSON or multipart parts and back. Each value travels with a
 * flag: its setter raises the flag, the readers pass it along with the field, and both writers
 * consult it, so an unset value is left out, not written as an empty string. The names "api_key"
 * and "token" are repeated in the four conversions and must stay the same in them.
 */
#include "downloader/webclient/model/Credentials.h"

namespace org::openapitools::client::model
{
void Credentials::validate() {}

web::json::value Credentials::toJson() const
{
    auto json = web::json::value::object();
    if (apiKeyIsSet)
        json["api_key"] = ModelBase::toJson (apiKey);
    if (tokenIsSet)
        json["token"] = ModelBase::toJson (token);
    return json;
}

bool Credentials::fromJson (const web::json::value& json)
{
    bool ok = true;
    // The read stands left of && so that it runs even after a failure: if "api_key" fails, "token"
    // is still read and the result stays false.
    ok = readJsonField (json, "api_key", apiKey, apiKeyIsSet) && ok;
    ok = readJsonField (json, "token", token, tokenIsSet) && ok;
    return ok;
}

void Credentials::toMultipart (std::shared_ptr<MultipartFormData> multipart,
                               const std::string& namePrefix) const
{
    const auto prefix = makeMultipartPrefix (namePrefix);
    if (apiKeyIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "api_key", apiKey, ""));
    if (tokenIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "token", token, ""));
}

bool Credentials::fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                                 const std::string& namePrefix)
{
    const auto prefix = makeMultipartPrefix (namePrefix);
    bool ok = true;
    ok = readMultipartField (*multipart, prefix + "api_key", apiKey, apiKeyIsSet) && ok;
    ok = readMultipartField (*multipart, prefix + "token", token, tokenIsSet) && ok;
    return ok;
}

std::string Credentials::getApiKey() const
{
    return apiKey;
}

void Credentials::setApiKey (const std::string& value)
{
    apiKey = value;
    apiKeyIsSet = true;
}

std::string Credentials::getToken() const
{
    return token;
}

void Credentials::setToken (const std::string& value)
{
    token = value;
    tokenIsSet = true;
}
} // namespace org::openapitools::client::model
