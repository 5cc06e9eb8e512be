/*
 * Maps one soundbank's id, name and size to JSON or multipart parts and back. Writers and readers
 * go through the same three keys, and a flag beside each value decides whether it is written. A
 * further field needs its flag, its setter and a line in each of the four conversions, or it is
 * lost on one of the paths.
 */
#include "downloader/webclient/model/SoundBank.h"

namespace org::openapitools::client::model
{
void SoundBank::validate() {}

web::json::value SoundBank::toJson() const
{
    auto json = web::json::value::object();
    if (idIsSet)
        json["id"] = ModelBase::toJson (id);
    if (nameIsSet)
        json["name"] = ModelBase::toJson (name);
    if (sizeMbIsSet)
        json["size_mb"] = ModelBase::toJson (sizeMb);
    return json;
}

bool SoundBank::fromJson (const web::json::value& json)
{
    bool ok = true;
    // Each result is joined to the earlier ones without skipping a read: if "id" fails and the
    // other two succeed, ok goes false, false, false, yet name and size have been read.
    ok = readJsonField (json, "id", id, idIsSet) && ok;
    ok = readJsonField (json, "name", name, nameIsSet) && ok;
    ok = readJsonField (json, "size_mb", sizeMb, sizeMbIsSet) && ok;
    return ok;
}

void SoundBank::toMultipart (std::shared_ptr<MultipartFormData> multipart,
                             const std::string& namePrefix) const
{
    const auto prefix = makeMultipartPrefix (namePrefix);
    if (idIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "id", id, ""));
    if (nameIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "name", name, ""));
    if (sizeMbIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "size_mb", sizeMb, ""));
}

bool SoundBank::fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                               const std::string& namePrefix)
{
    const auto prefix = makeMultipartPrefix (namePrefix);
    bool ok = true;
    ok = readMultipartField (*multipart, prefix + "id", id, idIsSet) && ok;
    ok = readMultipartField (*multipart, prefix + "name", name, nameIsSet) && ok;
    ok = readMultipartField (*multipart, prefix + "size_mb", sizeMb, sizeMbIsSet) && ok;
    return ok;
}

// Returns the member without consulting idIsSet, so the caller cannot tell from the result whether
// an id was ever read or set.
int64_t SoundBank::getId() const
{
    return id;
}

void SoundBank::setId (int64_t value)
{
    id = value;
    idIsSet = true;
}

std::string SoundBank::getName() const
{
    return name;
}

void SoundBank::setName (const std::string& value)
{
    name = value;
    nameIsSet = true;
}

int32_t SoundBank::getSizeMb() const
{
    return sizeMb;
}

void SoundBank::setSizeMb (int32_t value)
{
    // Value and flag change together; without the flag both writers would leave out "size_mb".
    sizeMb = value;
    sizeMbIsSet = true;
}
} // namespace org::openapitools::client::model
