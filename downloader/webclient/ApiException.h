#pragma once

#include <cpprest/http_msg.h>

#include <istream>
#include <map>
#include <memory>
#include <string>

namespace org::openapitools::client::api
{
/** The error of a failed service call: an HTTP exception whose error code (generic category)
    is the HTTP status or 400/500 for a malformed call or reply, and whose what() is the
    message unchanged. Keeps the response body, if any, as a stream for error parsing, and the
    response's headers (Retry-After tells when to try again). Immutable after construction;
    safe to read from any thread. */
class ApiException : public web::http::http_exception
{
public:
    ApiException (int errorCode, const std::string& message,
                  std::shared_ptr<std::istream> content = nullptr,
                  std::map<std::string, std::string> headers = {});

    std::shared_ptr<std::istream> getContent() const;
    const std::map<std::string, std::string>& getHeaders() const;

private:
    std::shared_ptr<std::istream> content;
    std::map<std::string, std::string> headers;
};
} // namespace org::openapitools::client::api
