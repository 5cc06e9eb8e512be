#include "downloader/webclient/ApiException.h"

#include <system_error>

namespace org::openapitools::client::api
{
ApiException::ApiException (int errorCode, const std::string& message,
                            std::shared_ptr<std::istream> contentStream)
    : web::http::http_exception (std::error_code (errorCode, std::generic_category()), message),
      content (std::move (contentStream))
{
}

std::shared_ptr<std::istream> ApiException::getContent() const
{
    return content;
}
} // namespace org::openapitools::client::api
