#pragma once

#include "downloader/webclient/ModelBase.h"
#include "downloader/webclient/model/UserProduct.h"
#include "downloader/webclient/model/UserProductsResponse_meta.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace org::openapitools::client::model
{
/** JSON model of the reply of the product list: metadata and the user's products.
    Every field may be missing; a field read or set carries its own is-set flag. Filled once on
    one thread (an HTTP task thread), read-only afterwards. */
class UserProductsResponse : public ModelBase
{
public:
    UserProductsResponse() = default;
    ~UserProductsResponse() override = default;

    void validate() override;
    web::json::value toJson() const override;
    bool fromJson (const web::json::value& json) override;
    void toMultipart (std::shared_ptr<MultipartFormData> multipart,
                      const std::string& namePrefix) const override;
    bool fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                        const std::string& namePrefix) override;

    void setMeta (const std::shared_ptr<UserProductsResponse_meta>& value);
    std::vector<std::shared_ptr<UserProduct>>& getData();
    void setData (const std::vector<std::shared_ptr<UserProduct>>& value);

private:
    std::shared_ptr<UserProductsResponse_meta> meta;
    bool metaIsSet = false;
    std::vector<std::shared_ptr<UserProduct>> data;
    bool dataIsSet = false;
};
} // namespace org::openapitools::client::model
