#pragma once

#include <cpprest/http_client.h>

#include <optional>

/** How the web client treats an HTTP redirect.

    The HTTP library's own following is switched off for every request: it would send every
    header of the request, the api key and token included, to whatever host a Location header
    names. The callers follow redirects themselves, by these rules:
    - a call of the service's API follows a redirect only within the configured service's
      origin (scheme, host and port) and refuses one to another origin;
    - a package download follows a redirect only to an https address, and sends the api key
      and token to none.
    At most maxHops redirects are followed for one request.

    No state; any thread.
*/
struct RedirectRules
{
    /** The most redirects followed for one request, as many as the library's own default. */
    static constexpr int maxHops = 8;

    /** The client settings with the library's own redirect following switched off. */
    static web::http::client::http_client_config
    withoutFollowing (web::http::client::http_client_config config);

    /** The absolute address a redirect answer (301, 302, 303, 307 or 308 with a Location
        header) points at, resolved against the address the request went to; nothing for any
        other answer. */
    static std::optional<web::uri> findTarget (const web::http::http_response& response,
                                               const web::uri& requestAddress);

    /** Scheme, host (compared without regard to case) and port (the scheme's default when
        none is written) are the same. */
    static bool isSameOrigin (const web::uri& a, const web::uri& b);

    /** The scheme, host and port of the address: what an http_client is made for. */
    static web::uri getOrigin (const web::uri& address);

    /** The origin as the log names it: "https://host:port", without path or query. */
    static std::string describeOrigin (const web::uri& address);

    /** The path, query and fragment of the address: what the request line carries. */
    static web::uri getResource (const web::uri& address);

    /** The request address that a client made for `base` sends `resource` to. */
    static web::uri join (const web::uri& base, const web::uri& resource);
};
