#pragma once

#include "downloader/webclient/HttpContent.h"
#include "downloader/webclient/IHttpBody.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace org::openapitools::client::model
{
/** A multipart/form-data body: parts in the order added, delimited by a random version-4 UUID
    boundary chosen at construction. A later part with a name already present replaces the
    earlier one in the name lookup; both are written. Built and written on one thread. */
class MultipartFormData : public IHttpBody
{
public:
    MultipartFormData();
    ~MultipartFormData() override = default;

    void writeTo (std::ostream& stream) override;
    virtual void add (std::shared_ptr<HttpContent> content);
    virtual std::string getBoundary();
    virtual std::shared_ptr<HttpContent> getContent (const std::string& name) const;
    virtual bool hasContent (const std::string& name) const;

private:
    std::vector<std::shared_ptr<HttpContent>> contents;
    std::string boundary;
    std::map<std::string, std::shared_ptr<HttpContent>> contentLookup;
};
} // namespace org::openapitools::client::model
