/*
 * Converts the count and status numbers of the product-list reply to and from JSON and multipart
 * form, leaving out a number whose flag is down.
 */
#include "downloader/webclient/model/UserProductsResponse_meta.h"

namespace org::openapitools::client::model
{
void UserProductsResponse_meta::validate() {}

web::json::value UserProductsResponse_meta::toJson() const
{
    auto json = web::json::value::object();
    // A count of 0 is a real answer, an empty list, so the flag and not the value decides whether
    // the key is written.
    if (countIsSet)
        json["count"] = ModelBase::toJson (count);
    if (statusIsSet)
        json["status"] = ModelBase::toJson (status);
    return json;
}

bool UserProductsResponse_meta::fromJson (const web::json::value& json)
{
    // The read comes before && ok so that status is still read when count fails; either failure
    // makes the result false.
    bool ok = true;
    ok = readJsonField (json, "count", count, countIsSet) && ok;
    ok = readJsonField (json, "status", status, statusIsSet) && ok;
    return ok;
}

void UserProductsResponse_meta::toMultipart (std::shared_ptr<MultipartFormData> multipart,
                                             const std::string& namePrefix) const
{
    // Same prefix rule as in fromMultipart below: the part names agree only if both get the same
    // namePrefix.
    const auto prefix = makeMultipartPrefix (namePrefix);
    if (countIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "count", count, ""));
    if (statusIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "status", status, ""));
}

bool UserProductsResponse_meta::fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                                               const std::string& namePrefix)
{
    const auto prefix = makeMultipartPrefix (namePrefix);
    bool ok = true;
    ok = readMultipartField (*multipart, prefix + "count", count, countIsSet) && ok;
    ok = readMultipartField (*multipart, prefix + "status", status, statusIsSet) && ok;
    return ok;
}

// Value and flag change together; writing count alone would leave it out of toJson.
void UserProductsResponse_meta::setCount (int32_t value)
{
    count = value;
    countIsSet = true;
}

void UserProductsResponse_meta::setStatus (int32_t value)
{
    status = value;
    statusIsSet = true;
}
} // namespace org::openapitools::client::model
