/*
 * Converts the product-list reply, a metadata object plus a list of products, to and from JSON and
 * multipart form. It handles just the outer two keys and leaves the contents of each to the nested
 * models through the ModelBase helpers.
 */
#include "downloader/webclient/model/UserProductsResponse.h"

namespace org::openapitools::client::model
{
void UserProductsResponse::validate() {}

web::json::value UserProductsResponse::toJson() const
{
    auto json = web::json::value::object();
    if (metaIsSet)
        json["meta"] = ModelBase::toJson (meta);
    if (dataIsSet)
        json["data"] = ModelBase::toJson (data);
    return json;
}

bool UserProductsResponse::fromJson (const web::json::value& json)
{
    // Both keys are tried whatever the first one gives, so bad metadata does not keep the products
    // from being read, though the result is then false.
    bool ok = true;
    ok = readJsonField (json, "meta", meta, metaIsSet) && ok;
    ok = readJsonField (json, "data", data, dataIsSet) && ok;
    return ok;
}

void UserProductsResponse::toMultipart (std::shared_ptr<MultipartFormData> multipart,
                                        const std::string& namePrefix) const
{
    const auto prefix = makeMultipartPrefix (namePrefix);
    // The metadata is one nested object and is labelled as JSON content, while the list below
    // passes an empty content type.
    if (metaIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "meta", meta, "application/json"));
    if (dataIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "data", data, ""));
}

bool UserProductsResponse::fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                                          const std::string& namePrefix)
{
    const auto prefix = makeMultipartPrefix (namePrefix);
    bool ok = true;
    ok = readMultipartField (*multipart, prefix + "meta", meta, metaIsSet) && ok;
    ok = readMultipartList (*multipart, prefix + "data", data, dataIsSet) && ok;
    return ok;
}

// Shares ownership of the metadata object with the caller. The flag goes up for a null pointer as
// well.
void UserProductsResponse::setMeta (const std::shared_ptr<UserProductsResponse_meta>& value)
{
    meta = value;
    metaIsSet = true;
}

// Reference to the live list, valid while this reply exists; changing it leaves dataIsSet as it
// was.
std::vector<std::shared_ptr<UserProduct>>& UserProductsResponse::getData()
{
    return data;
}

void UserProductsResponse::setData (const std::vector<std::shared_ptr<UserProduct>>& value)
{
    data = value;
    dataIsSet = true;
}
} // namespace org::openapitools::client::model
