/*
 * Answers the login, product list and package download requests from state held in memory. The
 * constructor adds three routes whose handlers share the State by shared_ptr, so they keep working
 * after the StandInService object is gone. Handlers and setters lock the same mutex, so a change
 * made between requests shows in the next reply. A download passes the key check and the package
 * lookup, takes the oldest queued fault, and packageReply() then combines package, fault and range
 * into one ScriptedReply.
 */
#include "tests/downloader/standin/StandInService.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace kestrova::standin
{
namespace
{
// Returns -1 for anything but a hex digit, which percentDecode() tests before it combines two
// digits.
int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecode (const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+')
        {
            decoded += ' ';
        }
        else if (text[i] == '%' && i + 2 < text.size() && hexValue (text[i + 1]) >= 0
                 && hexValue (text[i + 2]) >= 0)
        {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. Skipping two here and one in the loop
            // header passes the whole escape. An escape cut short, such as "%4" at the end, fails
            // the bound above and is copied character by character.
            decoded += static_cast<char> (hexValue (text[i + 1]) * 16 + hexValue (text[i + 2]));
            i += 2;
        }
        else
        {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string jsonEscape (const std::string& text)
{
    std::string escaped;
    for (char c : text)
    {
        // The added backslash keeps a quote in the text from ending the JSON string around it.
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}
} // namespace

struct StandInService::State
{
    mutable std::mutex mutex;
    Account account;
    std::string productsJson = R"({"meta":{"count":0,"status":200},"data":[]})";
    std::map<std::string, Package> packages;         // by "{serial}/{soundbankId}"
    std::map<std::string, std::deque<Fault>> faults; // by the same key

    // Takes no lock itself, so the caller must hold the mutex. A missing header yields nullopt,
    // which equals no string, and the request is refused.
    bool hasValidKeys (const RecordedRequest& request) const
    {
        return request.findHeader ("M-Api-Key") == account.apiKey
               && request.findHeader ("M-Api-Token") == account.apiToken;
    }
};

namespace
{
// The start offset of "bytes=N-", or nothing for a missing or other kind of range.
std::optional<size_t> parseRangeStart (const std::optional<std::string>& header)
{
    const std::string prefix = "bytes=";
    // back() is reached only once the prefix has matched, so the header is not empty there.
    if (! header || header->rfind (prefix, 0) != 0 || header->back() != '-')
        return std::nullopt;
    // For "bytes=500-" the size is 10, and 10 - 6 - 1 = 3 characters from position 6 give "500".
    // "bytes=-" gives no digits and is rejected below.
    const auto digits = header->substr (prefix.size(), header->size() - prefix.size() - 1);
    // A second dash, as in "bytes=0-5-", fails the digit test. At most 15 digits are taken, which
    // keeps stoull from overflowing and throwing.
    if (digits.empty() || digits.find_first_not_of ("0123456789") != std::string::npos
        || digits.size() > 15)
        return std::nullopt;
    return static_cast<size_t> (std::stoull (digits));
}

std::string packageKey (long long serialRegistrationId, long long soundbankId)
{
    // Must have the same form as the path after the download prefix: 12 and 34 give "12/34".
    return std::to_string (serialRegistrationId) + "/" + std::to_string (soundbankId);
}

ScriptedReply packageReply (const StandInService::Package& package,
                            const std::optional<std::string>& range,
                            const StandInService::Fault& fault)
{
    ScriptedReply reply;
    reply.contentType = "application/octet-stream";
    // Chunk size and pause are taken as a pair: a fault with chunk size 0 leaves both to the
    // package, even if it sets a pause.
    reply.chunkSize = fault.chunkSize != 0 ? fault.chunkSize : package.chunkSize;
    reply.chunkDelay = fault.chunkSize != 0 ? fault.chunkDelay : package.chunkDelay;
    reply.delay = fault.delay;
    reply.stallAfterBodyBytes = fault.stallAfterBodyBytes;
    reply.closeAfterBodyBytes = fault.dropAfterBodyBytes;
    reply.omitContentLength = fault.omitContentLength;
    const auto total = std::to_string (package.content.size());
    const auto start = parseRangeStart (fault.ignoreRange ? std::nullopt : range);

    if (start && *start >= package.content.size())
    {
        reply.status = 416;
        reply.reason = "Range Not Satisfiable";
        reply.extraHeaders.emplace_back ("Content-Range", "bytes */" + total);
        return reply;
    }

    const auto disposition =
        package.contentDisposition.value_or ("attachment; filename=\"" + package.fileName + "\"");
    if (! disposition.empty())
        reply.extraHeaders.emplace_back ("Content-Disposition", disposition);
    if (start)
    {
        reply.status = 206;
        reply.reason = "Partial Content";
        // The last position is inclusive: 10 bytes from offset 4 give "bytes 4-9/10" and a body of
        // 6 bytes.
        reply.extraHeaders.emplace_back (
            "Content-Range", "bytes " + std::to_string (*start) + "-"
                                 + std::to_string (package.content.size() - 1) + "/" + total);
        reply.body = package.content.substr (*start);
    }
    else
    {
        reply.body = package.content;
    }
    return reply;
}
} // namespace

StandInService::StandInService (StandInServer& server, const std::string& pathPrefix)
    : state (std::make_shared<State>())
{
    // Each handler captures the shared state rather than this, so its lifetime is tied to the
    // route and not to the service object.
    server.addRoute ("POST", pathPrefix + "/quellon/v1/tokens",
                     [state = state] (const RecordedRequest& request)
                     {
                         std::string email, password;
                         // If a field is repeated, its last value counts; unknown names are
                         // skipped.
                         for (const auto& [name, value] : decodeForm (request.body))
                         {
                             if (name == "email")
                                 email = value;
                             if (name == "password")
                                 password = value;
                         }

                         std::lock_guard lock (state->mutex);
                         if (email != state->account.email || password != state->account.password)
                             return makeErrorReply (401, "Unauthorized", "Invalid credentials");

                         ScriptedReply reply;
                         reply.body = R"({"meta":{"count":1,"status":200},"data":[{"api_key":")"
                                      + jsonEscape (state->account.apiKey) + R"(","token":")"
                                      + jsonEscape (state->account.apiToken) + R"("}]})";
                         return reply;
                     });

    server.addRoute ("GET", pathPrefix + "/downloader/1.0/products",
                     [state = state] (const RecordedRequest& request)
                     {
                         std::lock_guard lock (state->mutex);
                         if (! state->hasValidKeys (request))
                             return makeErrorReply (401, "Unauthorized", "Customer not found");

                         ScriptedReply reply;
                         reply.body = state->productsJson;
                         return reply;
                     });

    const auto downloadPrefix = pathPrefix + "/downloader/1.0/download/";
    server.addRoute ("GET", downloadPrefix,
                     [state = state, downloadPrefix] (const RecordedRequest& request)
                     {
                         std::lock_guard lock (state->mutex);
                         if (! state->hasValidKeys (request))
                             return makeErrorReply (401, "Unauthorized", "Customer not found");

                         // The route matched on this prefix, so the path is at least that long and
                         // substr cannot throw. The rest must equal a key exactly: "12/34/" finds
                         // nothing.
                         const auto package = state->packages.find (
                             request.getPath().substr (downloadPrefix.size()));
                         if (package == state->packages.end())
                             return makeErrorReply (404, "Not Found", "No such soundbank");

                         StandInService::Fault fault;
                         // Reached only after the key check and the lookup, so a request answered
                         // with 401 or 404 uses up no fault. With nothing queued, the default
                         // Fault leaves the package's own behaviour.
                         auto& queued = state->faults[package->first];
                         if (! queued.empty())
                         {
                             fault = queued.front();
                             queued.pop_front();
                         }
                         return packageReply (package->second, request.findHeader ("Range"),
                                              fault);
                     });
}

void StandInService::addPackage (const Package& package)
{
    std::lock_guard lock (state->mutex);
    // Replaces a package with the same two ids; faults queued for them stay, as they are kept in a
    // separate map.
    state->packages[packageKey (package.serialRegistrationId, package.soundbankId)] = package;
}

void StandInService::addFault (long long serialRegistrationId, long long soundbankId,
                               const Fault& fault)
{
    std::lock_guard lock (state->mutex);
    // The package need not exist yet, because the queue is found by key alone.
    state->faults[packageKey (serialRegistrationId, soundbankId)].push_back (fault);
}

void StandInService::setAccount (const Account& account)
{
    std::lock_guard lock (state->mutex);
    state->account = account;
}

StandInService::Account StandInService::getAccount() const
{
    std::lock_guard lock (state->mutex);
    return state->account;
}

void StandInService::setProductsJson (const std::string& json)
{
    std::lock_guard lock (state->mutex);
    state->productsJson = json;
}

std::vector<std::pair<std::string, std::string>>
StandInService::decodeForm (const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    // Using <= lets a trailing '&' yield one last empty pair: "a=1&" gives ("a", "1") and ("",
    // ""). The test for an empty body is needed so that it gives no pairs at all.
    while (start <= body.size() && ! body.empty())
    {
        auto end = body.find ('&', start);
        if (end == std::string::npos)
            end = body.size();
        const auto pair = body.substr (start, end - start);
        // Splits at the first '=' and before decoding, so "k=a%3Db" keeps its encoded sign in the
        // value, "a=b", and "k=a=b" gives the same.
        const auto equals = pair.find ('=');
        if (equals == std::string::npos)
            pairs.emplace_back (percentDecode (pair), std::string());
        else
            pairs.emplace_back (percentDecode (pair.substr (0, equals)),
                                percentDecode (pair.substr (equals + 1)));
        start = end + 1;
    }
    return pairs;
}

ScriptedReply StandInService::makeErrorReply (int status, const std::string& reason,
                                              const std::string& message)
{
    ScriptedReply reply;
    reply.status = status;
    reply.reason = reason;
    // The status is repeated inside the body, and the Content-Type stays the JSON default of
    // ScriptedReply.
    reply.body = R"({"meta":{"status":)" + std::to_string (status) + R"(,"message":")"
                 + jsonEscape (message) + R"("}})";
    return reply;
}
} // namespace kestrova::standin
