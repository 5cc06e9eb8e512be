#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace org::openapitools::client::model
{
/** One part of a multipart body: disposition, name, file name, content type and a data
    stream (shared, not copied). Built and written on one thread. */
class HttpContent
{
public:
    HttpContent() = default;
    virtual ~HttpContent() = default;

    virtual std::string getContentDisposition() const;
    virtual void setContentDisposition (const std::string& value);
    virtual std::string getName() const;
    virtual void setName (const std::string& value);
    virtual std::string getFileName() const;
    virtual void setFileName (const std::string& value);
    virtual std::string getContentType() const;
    virtual void setContentType (const std::string& value);
    virtual std::shared_ptr<std::istream> getData() const;
    virtual void setData (const std::shared_ptr<std::istream>& value);

    /** Seeks the data stream to its start and copies all of it to the output. */
    virtual void writeTo (std::ostream& stream);

private:
    std::string contentDisposition;
    std::string name;
    std::string fileName;
    std::string contentType;
    std::shared_ptr<std::istream> data;
};
} // namespace org::openapitools::client::model
