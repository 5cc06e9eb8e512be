/*
 * Recognises redirect answers and takes addresses apart for the next request. findTarget gives the
 * absolute target, getOrigin and getResource split it into what a client is made for and what a
 * request carries, and join reunites the two into the address that a further Location is resolved
 * against.
 */
#include "downloader/webclient/RedirectRules.h"

#include <algorithm>
#include <cctype>

namespace
{
std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

int getEffectivePort (const web::uri& address)
{
    if (! address.is_port_default())
        return address.port();
    const auto scheme = lowerCase (address.scheme());
    return scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
}
} // namespace

web::http::client::http_client_config
RedirectRules::withoutFollowing (web::http::client::http_client_config config)
{
    config.set_max_redirects (0);
    return config;
}

std::optional<web::uri> RedirectRules::findTarget (const web::http::http_response& response,
                                                   const web::uri& requestAddress)
{
    switch (response.status_code())
    {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        break;
    default:
        return std::nullopt;
    }

    const auto& headers = response.headers();
    const auto location = headers.find (web::http::header_names::location);
    if (location == headers.end() || location->second.empty())
        return std::nullopt;

    try
    {
        return web::uri (requestAddress.resolve_uri (location->second));
    }
    catch (const std::exception&)
    {
        // A Location that is no address is a redirect that cannot be followed; the caller
        // refuses it like one to another origin.
        return web::uri();
    }
}

bool RedirectRules::isSameOrigin (const web::uri& a, const web::uri& b)
{
    // Empty addresses never match, not even each other, so the empty result of findTarget for an
    // unusable Location is no one's origin.
    return ! a.is_empty() && ! b.is_empty() && lowerCase (a.scheme()) == lowerCase (b.scheme()) &&
           lowerCase (a.host()) == lowerCase (b.host()) &&
           getEffectivePort (a) == getEffectivePort (b);
}

web::uri RedirectRules::getOrigin (const web::uri& address)
{
    web::uri_builder builder;
    builder.set_scheme (address.scheme());
    builder.set_host (address.host());
    builder.set_port (address.port());
    return builder.to_uri();
}

std::string RedirectRules::describeOrigin (const web::uri& address)
{
    // Going through getOrigin also keeps user info out of the text.
    auto text = getOrigin (address).to_string();
    while (! text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

web::uri RedirectRules::getResource (const web::uri& address)
{
    web::uri_builder builder;
    builder.set_path (address.path());
    builder.set_query (address.query());
    builder.set_fragment (address.fragment());
    return builder.to_uri();
}

web::uri RedirectRules::join (const web::uri& base, const web::uri& resource)
{
    web::uri_builder builder (base);
    builder.append (resource);
    return builder.to_uri();
}
