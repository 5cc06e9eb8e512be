#pragma once

#include "downloader/webclient/ModelBase.h"
#include "downloader/webclient/model/Credentials.h"
#include "downloader/webclient/model/CredentialsResponse_meta.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace org::openapitools::client::model
{
/** JSON model of the reply of the login-token request: metadata and the issued credentials.
    Every field may be missing; a field read or set carries its own is-set flag. Filled once on
    one thread (an HTTP task thread), read-only afterwards. */
class CredentialsResponse : public ModelBase
{
public:
    CredentialsResponse() = default;
    ~CredentialsResponse() override = default;

    void validate() override;
    web::json::value toJson() const override;
    bool fromJson (const web::json::value& json) override;
    void toMultipart (std::shared_ptr<MultipartFormData> multipart,
                      const std::string& namePrefix) const override;
    bool fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                        const std::string& namePrefix) override;

    void setMeta (const std::shared_ptr<CredentialsResponse_meta>& value);
    std::vector<std::shared_ptr<Credentials>>& getData();
    void setData (const std::vector<std::shared_ptr<Credentials>>& value);

private:
    std::shared_ptr<CredentialsResponse_meta> meta;
    bool metaIsSet = false;
    std::vector<std::shared_ptr<Credentials>> data;
    bool dataIsSet = false;
};
} // namespace org::openapitools::client::model
