#pragma once

#include "downloader/webclient/ModelBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace org::openapitools::client::model
{
/** JSON model of the api key and token issued to the user by the login-token request.
    Every field may be missing; a field read or set carries its own is-set flag. Filled once on
    one thread (an HTTP task thread), read-only afterwards. */
class Credentials : public ModelBase
{
public:
    Credentials() = default;
    ~Credentials() override = default;

    void validate() override;
    web::json::value toJson() const override;
    bool fromJson (const web::json::value& json) override;
    void toMultipart (std::shared_ptr<MultipartFormData> multipart,
                      const std::string& namePrefix) const override;
    bool fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                        const std::string& namePrefix) override;

    std::string getApiKey() const;
    void setApiKey (const std::string& value);
    std::string getToken() const;
    void setToken (const std::string& value);

private:
    std::string apiKey;
    bool apiKeyIsSet = false;
    std::string token;
    bool tokenIsSet = false;
};
} // namespace org::openapitools::client::model
