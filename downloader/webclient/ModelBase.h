#pragma once

#include "downloader/webclient/HttpContent.h"
#include "downloader/webclient/MultipartFormData.h"

#include <cpprest/json.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace org::openapitools::client::model
{
/** Base of every JSON model of the web service, and home of the static conversions between
    field values and JSON values or multipart parts that the models and ApiClient use.

    Models carry no locks: a model is filled on one thread and only read afterwards.
*/
class ModelBase
{
public:
    ModelBase() = default;
    virtual ~ModelBase() = default;

    virtual void validate() = 0;
    virtual web::json::value toJson() const = 0;
    virtual bool fromJson (const web::json::value& json) = 0;
    virtual void toMultipart (std::shared_ptr<MultipartFormData> multipart,
                              const std::string& namePrefix) const = 0;
    virtual bool fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                                const std::string& namePrefix) = 0;

    virtual bool isSet() const;

    static web::json::value toJson (int32_t value);
    static web::json::value toJson (int64_t value);
    static web::json::value toJson (const std::string& value);
    static web::json::value toJson (const std::vector<std::string>& values);

    template <typename T> static web::json::value toJson (const std::shared_ptr<T>& model);
    template <typename T>
    static web::json::value toJson (const std::vector<std::shared_ptr<T>>& models);

    /** The value if it is a JSON integer within the int32 range, else 0; returns whether it
        is one. */
    static bool fromJson (const web::json::value& value, int32_t& out);
    /** Any whole number within the int64 range (12 or 12.0); 0 and false for null, for a
        number with a fraction (11.9 is no id) and for a number outside the range; another
        type raises json_exception. */
    static bool fromJson (const web::json::value& value, int64_t& out);
    static bool fromJson (const web::json::value& value, std::string& out);
    static bool fromJson (const web::json::value& value, std::vector<std::string>& out);

    template <typename T>
    static bool fromJson (const web::json::value& value, std::shared_ptr<T>& model);
    template <typename T>
    static bool fromJson (const web::json::value& value, std::vector<std::shared_ptr<T>>& models);

    static bool fromString (const std::string& text, int32_t& out);
    static bool fromString (const std::string& text, int64_t& out);
    /** Parses the text as JSON (raising on bad JSON) and fills the model from it. */
    template <typename T>
    static bool fromString (const std::string& text, std::shared_ptr<T>& model);

    static std::shared_ptr<HttpContent> toHttpContent (const std::string& name, int32_t value,
                                                       const std::string& contentType = {});
    static std::shared_ptr<HttpContent> toHttpContent (const std::string& name, int64_t value,
                                                       const std::string& contentType = {});
    static std::shared_ptr<HttpContent> toHttpContent (const std::string& name,
                                                       const std::string& value,
                                                       const std::string& contentType = {});
    static std::shared_ptr<HttpContent> toHttpContent (const std::string& name,
                                                       const std::shared_ptr<HttpContent>& part);
    static std::shared_ptr<HttpContent> toHttpContent (const std::string& name,
                                                       const std::vector<std::string>& values,
                                                       const std::string& contentType = {});

    template <typename T>
    static std::shared_ptr<HttpContent> toHttpContent (const std::string& name,
                                                       const std::shared_ptr<T>& model,
                                                       const std::string& contentType = {});
    template <typename T>
    static std::shared_ptr<HttpContent>
    toHttpContent (const std::string& name, const std::vector<std::shared_ptr<T>>& models,
                   const std::string& contentType = {});

    static bool fromHttpContent (const std::shared_ptr<HttpContent>& part, std::string& out);
    static bool fromHttpContent (const std::shared_ptr<HttpContent>& part, int32_t& out);
    static bool fromHttpContent (const std::shared_ptr<HttpContent>& part, int64_t& out);
    template <typename T>
    static bool fromHttpContent (const std::shared_ptr<HttpContent>& part,
                                 std::shared_ptr<T>& model);

protected:
    /** The name prefix of the multipart parts of a model: empty, or ending in one ".". */
    static std::string makeMultipartPrefix (const std::string& namePrefix);

    /** One step of a model's fromJson: skips a missing or null member, else converts it into a
        fresh value, stores it and marks it set whatever the conversion reported. A value that
        is no JSON object (a number, a text, an array or null where a model belongs) has no
        field a model can read: it fails, so that it never reads as a model of zeros. */
    template <typename T>
    static bool readJsonField (const web::json::value& object, const char* key, T& field,
                               bool& fieldIsSet);

    /** One step of a model's fromMultipart for a number, string or nested model field. */
    template <typename T>
    static bool readMultipartField (const MultipartFormData& multipart, const std::string& name,
                                    T& field, bool& fieldIsSet);

    /** One step of a model's fromMultipart for a list field: the part holds a JSON array. */
    template <typename T>
    static bool readMultipartList (const MultipartFormData& multipart, const std::string& name,
                                   std::vector<T>& field, bool& fieldIsSet);

private:
    static std::shared_ptr<HttpContent>
    makeTextPart (const std::string& name, const std::string& text, const std::string& contentType);

    bool isSetFlag = false;
};

template <typename T> web::json::value ModelBase::toJson (const std::shared_ptr<T>& model)
{
    return model != nullptr ? model->toJson() : web::json::value::null();
}

template <typename T>
web::json::value ModelBase::toJson (const std::vector<std::shared_ptr<T>>& models)
{
    auto array = web::json::value::array (models.size());
    for (size_t i = 0; i < models.size(); ++i)
        array[i] = toJson (models[i]);
    return array;
}

template <typename T>
bool ModelBase::fromJson (const web::json::value& value, std::shared_ptr<T>& model)
{
    if (model == nullptr)
        model = std::make_shared<T>();
    return model->fromJson (value);
}

template <typename T>
bool ModelBase::fromJson (const web::json::value& value, std::vector<std::shared_ptr<T>>& models)
{
    if (! value.is_array())
        return false;

    bool ok = true;
    for (const auto& element : value.as_array())
    {
        std::shared_ptr<T> entry;
        ok = fromJson (element, entry) && ok;
        models.push_back (entry);
    }
    return ok;
}

template <typename T>
bool ModelBase::fromString (const std::string& text, std::shared_ptr<T>& model)
{
    if (model == nullptr)
        model = std::make_shared<T>();
    return model->fromJson (web::json::value::parse (text));
}

template <typename T>
std::shared_ptr<HttpContent> ModelBase::toHttpContent (const std::string& name,
                                                       const std::shared_ptr<T>& model,
                                                       const std::string& contentType)
{
    if (model == nullptr)
        return std::make_shared<HttpContent>();
    return makeTextPart (name, model->toJson().serialize(), contentType);
}

template <typename T>
std::shared_ptr<HttpContent>
ModelBase::toHttpContent (const std::string& name, const std::vector<std::shared_ptr<T>>& models,
                          const std::string& contentType)
{
    return makeTextPart (name, toJson (models).serialize(), contentType);
}

template <typename T>
bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part,
                                 std::shared_ptr<T>& model)
{
    if (part == nullptr)
        return false;
    if (model == nullptr)
        model = std::make_shared<T>();

    std::string text;
    fromHttpContent (part, text);
    return fromString (text, model);
}

template <typename T>
bool ModelBase::readJsonField (const web::json::value& object, const char* key, T& field,
                               bool& fieldIsSet)
{
    if (! object.is_object())
        return false;
    if (! object.has_field (key))
        return true;

    const auto& member = object.as_object().at (key);
    if (member.is_null())
        return true;

    T fresh{};
    const bool ok = fromJson (member, fresh);
    field = std::move (fresh);
    fieldIsSet = true;
    return ok;
}

template <typename T>
bool ModelBase::readMultipartField (const MultipartFormData& multipart, const std::string& name,
                                    T& field, bool& fieldIsSet)
{
    if (! multipart.hasContent (name))
        return true;

    T fresh{};
    const bool ok = fromHttpContent (multipart.getContent (name), fresh);
    field = std::move (fresh);
    fieldIsSet = true;
    return ok;
}

template <typename T>
bool ModelBase::readMultipartList (const MultipartFormData& multipart, const std::string& name,
                                   std::vector<T>& field, bool& fieldIsSet)
{
    if (! multipart.hasContent (name))
        return true;

    std::string text;
    fromHttpContent (multipart.getContent (name), text);
    std::vector<T> fresh;
    const bool ok = fromJson (web::json::value::parse (text), fresh);
    field = std::move (fresh);
    fieldIsSet = true;
    return ok;
}
} // namespace org::openapitools::client::model
