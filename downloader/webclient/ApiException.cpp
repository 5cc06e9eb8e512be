/*
 * Carries the status as a generic-category error code, so a handler for web::http::http_exception
 * can read it from error_code(). The content stream is shared, not copied: its read position is
 * common to all copies of the exception.
 */
#include "downloader/webclient/ApiException.h"

#include <system_error>

namespace org::openapitools::client::api
{
ApiException::ApiException (int errorCode, const std::string& message,
                            std::shared_ptr<std::istream> contentStream,
                            std::map<std::string, std::string> responseHeaders)
    : web::http::http_exception (std::error_code (errorCode, std::generic_category()), message),
      content (std::move (contentStream)), headers (std::move (responseHeaders))
{
}

std::shared_ptr<std::istream> ApiException::getContent() const
{
    return content;
}

const std::map<std::string, std::string>& ApiException::getHeaders() const
{
    return headers;
}
} // namespace org::openapitools::client::api
