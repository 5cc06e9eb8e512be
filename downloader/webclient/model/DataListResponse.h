#pragma once

#include "downloader/webclient/ModelBase.h"

#include <memory>
#include <string>
#include <vector>

namespace org::openapitools::client::model
{
/** JSON model of a reply made of a "meta" object and a "data" list of items; the replies of
    the service operations derive from it with their own meta and item types.
    Every field may be missing; a field read or set carries its own is-set flag. Filled once on
    one thread (an HTTP task thread), read-only afterwards. */
template <typename Meta, typename Item>
class DataListResponse : public ModelBase
{
public:
    void validate() override {}

    web::json::value toJson() const override
    {
        auto json = web::json::value::object();
        if (metaIsSet)
            json["meta"] = ModelBase::toJson (meta);
        if (dataIsSet)
            json["data"] = ModelBase::toJson (data);
        return json;
    }

    bool fromJson (const web::json::value& json) override
    {
        bool ok = true;
        ok = readJsonField (json, "meta", meta, metaIsSet) && ok;
        ok = readJsonField (json, "data", data, dataIsSet) && ok;
        return ok;
    }

    void toMultipart (std::shared_ptr<MultipartFormData> multipart,
                      const std::string& namePrefix) const override
    {
        const auto prefix = makeMultipartPrefix (namePrefix);
        if (metaIsSet)
            multipart->add (ModelBase::toHttpContent (prefix + "meta", meta, "application/json"));
        if (dataIsSet)
            multipart->add (ModelBase::toHttpContent (prefix + "data", data, ""));
    }

    bool fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                        const std::string& namePrefix) override
    {
        const auto prefix = makeMultipartPrefix (namePrefix);
        bool ok = true;
        ok = readMultipartField (*multipart, prefix + "meta", meta, metaIsSet) && ok;
        ok = readMultipartList (*multipart, prefix + "data", data, dataIsSet) && ok;
        return ok;
    }

    void setMeta (const std::shared_ptr<Meta>& value)
    {
        meta = value;
        metaIsSet = true;
    }

    bool hasData() const { return dataIsSet; }
    std::vector<std::shared_ptr<Item>>& getData() { return data; }

    void setData (const std::vector<std::shared_ptr<Item>>& value)
    {
        data = value;
        dataIsSet = true;
    }

private:
    std::shared_ptr<Meta> meta;
    bool metaIsSet = false;
    std::vector<std::shared_ptr<Item>> data;
    bool dataIsSet = false;
};
} // namespace org::openapitools::client::model
