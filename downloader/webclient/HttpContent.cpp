/*
 * Holds the fields of one body part and writes its data to an output stream. The setters store the
 * values as given; writeTo outputs the data alone, not the name or the other fields.
 */
#include "downloader/webclient/HttpContent.h"

#include <algorithm>
#include <iterator>

namespace org::openapitools::client::model
{
std::string HttpContent::getContentDisposition() const
{
    return contentDisposition;
}

void HttpContent::setContentDisposition (const std::string& value)
{
    contentDisposition = value;
}

std::string HttpContent::getName() const
{
    return name;
}

void HttpContent::setName (const std::string& value)
{
    name = value;
}

std::string HttpContent::getFileName() const
{
    return fileName;
}

void HttpContent::setFileName (const std::string& value)
{
    fileName = value;
}

std::string HttpContent::getContentType() const
{
    return contentType;
}

void HttpContent::setContentType (const std::string& value)
{
    contentType = value;
}

std::shared_ptr<std::istream> HttpContent::getData() const
{
    return data;
}

void HttpContent::setData (const std::shared_ptr<std::istream>& value)
{
    // Only the pointer is kept, so the read position is shared with whoever else holds the stream.
    data = value;
}

void HttpContent::writeTo (std::ostream& stream)
{
    if (data == nullptr)
        return;

    // An earlier read may have left the stream in a failed state, in which seekg would do nothing.
    // Clearing first allows the part to be written more than once.
    data->clear();
    data->seekg (0, std::ios::beg);
    // Copied by iterator: streaming an empty rdbuf() would set the output's failbit.
    std::copy (std::istreambuf_iterator<char> (*data), std::istreambuf_iterator<char>(),
               std::ostreambuf_iterator<char> (stream));
}
} // namespace org::openapitools::client::model
