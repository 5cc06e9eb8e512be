/*
 * Converts field values to and from JSON values and multipart parts. Going out, numbers, strings
 * and lists become text that makeTextPart wraps in a part; coming in, the text is read back from
 * the part's stream and then converted. The readers report a misfit through their return value,
 * and several also store a default, so callers must look at the result and not at the output
 * alone.
 */
#include "downloader/webclient/ModelBase.h"

#include <cmath>

namespace org::openapitools::client::model
{
bool ModelBase::isSet() const
{
    return isSetFlag;
}

web::json::value ModelBase::toJson (int32_t value)
{
    return web::json::value::number (value);
}

web::json::value ModelBase::toJson (int64_t value)
{
    return web::json::value::number (value);
}

web::json::value ModelBase::toJson (const std::string& value)
{
    return web::json::value::string (value);
}

web::json::value ModelBase::toJson (const std::vector<std::string>& values)
{
    // An empty list gives an empty JSON array, not null.
    auto array = web::json::value::array (values.size());
    for (size_t i = 0; i < values.size(); ++i)
        array[i] = toJson (values[i]);
    return array;
}

bool ModelBase::fromJson (const web::json::value& value, int32_t& out)
{
    // The library's as_integer casts a larger integer down to 32 bits, so 4294967301 would
    // read as 5: an integer outside the int32 range fails like any other non-int32 value.
    const bool isInt32 = value.is_integer() && value.as_number().is_int32();
    out = isInt32 ? value.as_integer() : 0;
    return isInt32;
}

bool ModelBase::fromJson (const web::json::value& value, int64_t& out)
{
    // Null is handled before as_number, which would raise for it. When as_number does raise, out
    // keeps its old value, as it is zeroed only afterwards.
    if (value.is_null())
    {
        out = 0;
        return false;
    }
    // as_number raises json_exception ("not a number") for strings, booleans, objects, arrays.
    const auto& number = value.as_number();
    out = 0;
    if (number.is_integral())
    {
        // An integer above the int64 range is held unsigned; to_int64 would wrap it.
        if (! number.is_int64())
            return false;
        out = number.to_int64();
        return true;
    }
    // A double is taken only when it is whole: truncating 11.9 to 11 would name another
    // product. Outside the int64 range (or not finite) the cast is undefined, so such a value
    // fails too.
    const double real = number.to_double();
    // The upper bound is exclusive because the largest int64, one below this value, has no exact
    // double. The test is written as a negated range so that NaN, for which both comparisons are
    // false, fails as well. 12.0 passes and gives 12; 11.9 is cut to 11, differs and fails with
    // out at 0.
    constexpr double twoToThe63 = 9223372036854775808.0;
    if (! (real >= -twoToThe63 && real < twoToThe63) || std::trunc (real) != real)
        return false;
    out = static_cast<int64_t> (real);
    return true;
}

bool ModelBase::fromJson (const web::json::value& value, std::string& out)
{
    const bool isString = value.is_string();
    // A value of another type gives an empty string and false, without raising.
    out = isString ? value.as_string() : std::string();
    return isString;
}

bool ModelBase::fromJson (const web::json::value& value, std::vector<std::string>& out)
{
    // On this path out is left as it was. Otherwise the entries are appended to what it already
    // holds, so pass an empty list to get only the array's content.
    if (! value.is_array())
        return false;

    bool ok = true;
    for (const auto& element : value.as_array())
    {
        std::string entry;
        // The conversion stands before "&& ok" so that it runs for every element even after a
        // failure. ["a", 5, "b"] gives "a", "", "b" and false, which keeps the positions.
        ok = fromJson (element, entry) && ok;
        out.push_back (entry);
    }
    return ok;
}

bool ModelBase::fromString (const std::string& text, int32_t& out)
{
    // Extraction from an empty text stops before it writes to out, so this zero is what the caller
    // gets.
    out = 0;
    std::istringstream stream (text);
    stream >> out;
    return true;
}

bool ModelBase::fromString (const std::string& text, int64_t& out)
{
    out = 0;
    std::istringstream stream (text);
    stream >> out;
    return true;
}

std::shared_ptr<HttpContent> ModelBase::makeTextPart (const std::string& name,
                                                      const std::string& text,
                                                      const std::string& contentType)
{
    auto part = std::make_shared<HttpContent>();
    part->setName (name);
    part->setContentDisposition ("form-data");
    part->setContentType (contentType);
    // The stream holds its own copy of the text, so the part does not depend on the caller's
    // string.
    part->setData (std::make_shared<std::stringstream> (text));
    return part;
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const std::string& name, int32_t value,
                                                       const std::string& contentType)
{
    return makeTextPart (name, std::to_string (value), contentType);
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const std::string& name, int64_t value,
                                                       const std::string& contentType)
{
    return makeTextPart (name, std::to_string (value), contentType);
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const std::string& name,
                                                       const std::string& value,
                                                       const std::string& contentType)
{
    return makeTextPart (name, value, contentType);
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const std::string& name,
                                                       const std::vector<std::string>& values,
                                                       const std::string& contentType)
{
    // The whole list goes into one part as JSON text, the form that readMultipartList parses
    // again.
    return makeTextPart (name, toJson (values).serialize(), contentType);
}

std::shared_ptr<HttpContent> ModelBase::toHttpContent (const std::string& name,
                                                       const std::shared_ptr<HttpContent>& part)
{
    // A new object, so the given part keeps its own name. The data stream is shared by both, and a
    // null part gives an empty part without a name.
    auto content = std::make_shared<HttpContent>();
    if (part != nullptr)
    {
        content->setName (name);
        content->setContentDisposition (part->getContentDisposition());
        content->setContentType (part->getContentType());
        content->setData (part->getData());
        content->setFileName (part->getFileName());
    }
    return content;
}

bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part, std::string& out)
{
    // A missing part fails and leaves out alone, while a part without data succeeds with an empty
    // string.
    if (part == nullptr)
        return false;

    out.clear();
    if (auto data = part->getData())
    {
        // Reset and rewound because the stream may have been read already, for example by writeTo.
        data->clear();
        data->seekg (0, std::ios::beg);
        out.assign (std::istreambuf_iterator<char> (*data), std::istreambuf_iterator<char>());
    }
    return true;
}

bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part, int32_t& out)
{
    std::string text;
    // A null part returns before out is touched; the int64 overload below does the same.
    if (! fromHttpContent (part, text))
        return false;
    return fromString (text, out);
}

bool ModelBase::fromHttpContent (const std::shared_ptr<HttpContent>& part, int64_t& out)
{
    std::string text;
    if (! fromHttpContent (part, text))
        return false;
    return fromString (text, out);
}

std::string ModelBase::makeMultipartPrefix (const std::string& namePrefix)
{
    // "user" becomes "user.", while "user." and an empty prefix stay as they are, so applying this
    // twice adds no second dot.
    if (! namePrefix.empty() && namePrefix.back() != '.')
        return namePrefix + ".";
    return namePrefix;
}
} // namespace org::openapitools::client::model
