#pragma once

#include "downloader/webclient/ModelBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace org::openapitools::client::model
{
/** JSON model of one soundbank package of a product.
    Every field may be missing; a field read or set carries its own is-set flag. Filled once on
    one thread (an HTTP task thread), read-only afterwards. */
class SoundBank : public ModelBase
{
public:
    SoundBank() = default;
    ~SoundBank() override = default;

    void validate() override;
    web::json::value toJson() const override;
    bool fromJson (const web::json::value& json) override;
    void toMultipart (std::shared_ptr<MultipartFormData> multipart,
                      const std::string& namePrefix) const override;
    bool fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                        const std::string& namePrefix) override;

    bool hasId() const { return idIsSet; }
    int64_t getId() const;
    void setId (int64_t value);
    std::string getName() const;
    void setName (const std::string& value);
    int32_t getSizeMb() const;
    void setSizeMb (int32_t value);

private:
    int64_t id = 0;
    bool idIsSet = false;
    std::string name;
    bool nameIsSet = false;
    int32_t sizeMb = 0;
    bool sizeMbIsSet = false;
};
} // namespace org::openapitools::client::model
