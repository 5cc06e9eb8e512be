#pragma once

#include "downloader/webclient/ModelBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace org::openapitools::client::model
{
/** JSON model of the "meta" object that the service puts beside the data of a reply: a count
    and a status, carried, not interpreted. Every field may be missing; a field read or set
    carries its own is-set flag. Filled once on one thread (an HTTP task thread), read-only
    afterwards. */
class ResponseMeta : public ModelBase
{
public:
    ResponseMeta() = default;
    ~ResponseMeta() override = default;

    void validate() override;
    web::json::value toJson() const override;
    bool fromJson (const web::json::value& json) override;
    void toMultipart (std::shared_ptr<MultipartFormData> multipart,
                      const std::string& namePrefix) const override;
    bool fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                        const std::string& namePrefix) override;

    void setCount (int32_t value);
    void setStatus (int32_t value);

private:
    int32_t count = 0;
    bool countIsSet = false;
    int32_t status = 0;
    bool statusIsSet = false;
};
} // namespace org::openapitools::client::model
