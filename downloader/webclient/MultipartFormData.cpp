/*
 * Collects the parts of a multipart body and serialises them to a stream. Each part is held both
 * in a list, which fixes the order of writing, and in a map for finding it by name. The boundary
 * drawn at construction delimits the parts in writeTo, and getBoundary returns the same string.
 */
#include "downloader/webclient/MultipartFormData.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace org::openapitools::client::model
{
MultipartFormData::MultipartFormData()
{
    // random_generator seeds itself from the operating system's random device.
    boost::uuids::random_generator generator;
    boundary = boost::uuids::to_string (generator());
}

void MultipartFormData::writeTo (std::ostream& stream)
{
    for (const auto& content : contents)
    {
        stream << "\r\n--" << boundary << "\r\n";
        stream << "Content-Disposition: " << content->getContentDisposition();
        if (! content->getName().empty())
            stream << "; name=\"" << content->getName() << "\"";
        if (! content->getFileName().empty())
            stream << "; filename=\"" << content->getFileName() << "\"";
        stream << "\r\n";

        if (! content->getContentType().empty())
            stream << "Content-Type: " << content->getContentType() << "\r\n";

        stream << "\r\n";

        if (auto data = content->getData())
        {
            // A stream already read to its end refuses to seek until its flags are cleared;
            // rewinding lets the body be written again.
            data->clear();
            data->seekg (0, std::ios::end);
            const auto size = static_cast<std::streamoff> (data->tellg());
            data->seekg (0, std::ios::beg);

            // tellg gives -1 on failure, which becomes a size of 0, so the part gets an empty
            // body.
            std::string bytes (static_cast<size_t> (std::max<std::streamoff> (size, 0)), '\0');
            data->read (bytes.data(), static_cast<std::streamsize> (bytes.size()));
            stream.write (bytes.data(), data->gcount());
        }
    }

    stream << "\r\n--" << boundary << "--\r\n";
}

void MultipartFormData::add (std::shared_ptr<HttpContent> content)
{
    contents.push_back (content);
    // The name is read once, here, so content must not be null.
    contentLookup[content->getName()] = content;
}

std::string MultipartFormData::getBoundary()
{
    return boundary;
}

std::shared_ptr<HttpContent> MultipartFormData::getContent (const std::string& name) const
{
    const auto it = contentLookup.find (name);
    return it != contentLookup.end() ? it->second : nullptr;
}

bool MultipartFormData::hasContent (const std::string& name) const
{
    return contentLookup.find (name) != contentLookup.end();
}
} // namespace org::openapitools::client::model
