/*
 * Carries a reply's count and status between JSON or multipart form and two integers. The values
 * enter through the readers or the setters and leave through the two writers, which emit a field
 * only when its flag is up. Both forms share the names "count" and "status".
 */
#include "downloader/webclient/model/ResponseMeta.h"

namespace org::openapitools::client::model
{
void ResponseMeta::validate() {}

web::json::value ResponseMeta::toJson() const
{
    // Starts as an empty object, so with neither flag up the result is {} and not null.
    auto json = web::json::value::object();
    if (countIsSet)
        json["count"] = ModelBase::toJson (count);
    if (statusIsSet)
        json["status"] = ModelBase::toJson (status);
    return json;
}

bool ResponseMeta::fromJson (const web::json::value& json)
{
    bool ok = true;
    ok = readJsonField (json, "count", count, countIsSet) && ok;
    ok = readJsonField (json, "status", status, statusIsSet) && ok;
    return ok;
}

void ResponseMeta::toMultipart (std::shared_ptr<MultipartFormData> multipart,
                                            const std::string& namePrefix) const
{
    const auto prefix = makeMultipartPrefix (namePrefix);
    if (countIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "count", count, ""));
    if (statusIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "status", status, ""));
}

bool ResponseMeta::fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                                              const std::string& namePrefix)
{
    const auto prefix = makeMultipartPrefix (namePrefix);
    bool ok = true;
    // Keeping "&& ok" last lets "status" be read even when "count" has failed.
    ok = readMultipartField (*multipart, prefix + "count", count, countIsSet) && ok;
    ok = readMultipartField (*multipart, prefix + "status", status, statusIsSet) && ok;
    return ok;
}

void ResponseMeta::setCount (int32_t value)
{
    // The flag tells a set 0 from no value: setCount (0) writes "count": 0, an untouched count
    // writes nothing.
    count = value;
    countIsSet = true;
}

void ResponseMeta::setStatus (int32_t value)
{
    status = value;
    statusIsSet = true;
}
} // namespace org::openapitools::client::model
