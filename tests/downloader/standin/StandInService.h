#pragma once

#include "tests/downloader/standin/StandInServer.h"

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::standin
{
/** The publisher's web service as the downloader sees it, served by a StandInServer under a
    path prefix ("/rest" by default): the login-token request, which checks the form's e-mail
    address and password against one account; the product list and the package download,
    which check the api key and token headers. The download honours "Range: bytes=N-" with a
    206 reply from that offset (416 past the end), and takes faults queued per package.

    Install once after the server starts; the account, product list and packages may be
    changed at any time from any thread. Error replies for single requests are scripted on the
    server (StandInServer::scriptOnce). */
class StandInService
{
public:
    struct Account
    {
        std::string email = "user@example.com";
        std::string password = "secret";
        std::string apiKey = "key-1";
        std::string apiToken = "token-1";
    };

    /** A package served at "{prefix}/downloader/1.0/download/{serial}/{soundbankId}". */
    struct Package
    {
        long long serialRegistrationId = 0;
        long long soundbankId = 0;
        std::string content;
        std::string fileName = "package.zip";
        size_t chunkSize = 0; // see ScriptedReply
        std::chrono::milliseconds chunkDelay { 0 };
        /** The Content-Disposition value; unset: attachment with the quoted fileName.
            An empty value leaves the header out. */
        std::optional<std::string> contentDisposition = std::nullopt;
    };

    /** A fault for the next request of one package only (see ScriptedReply). */
    struct Fault
    {
        std::chrono::milliseconds delay { 0 }; // before the headers
        std::optional<size_t> stallAfterBodyBytes = std::nullopt;
        std::optional<size_t> dropAfterBodyBytes = std::nullopt; // then close the connection
        bool ignoreRange = false;                                // 200 with the whole package
        bool omitContentLength = false; // the body ends where the connection closes
        size_t chunkSize = 0;                                    // 0: the package's own
        std::chrono::milliseconds chunkDelay { 0 };
    };

    explicit StandInService (StandInServer& server, const std::string& pathPrefix = "/rest");

    void addPackage (const Package& package);
    /** Queues a fault for the next request of the package; faults are used in order. */
    void addFault (long long serialRegistrationId, long long soundbankId, const Fault& fault);

    void setAccount (const Account& account);
    Account getAccount() const;

    /** The JSON body of a successful product list reply. */
    void setProductsJson (const std::string& json);

    /** The pairs of an application/x-www-form-urlencoded body, in order, decoded ("+" is a
        space, "%XX" a byte). A malformed escape is kept as it stands. */
    static std::vector<std::pair<std::string, std::string>> decodeForm (const std::string& body);

    /** A JSON error reply in the service's shape, with the text under "meta" / "message". */
    static ScriptedReply makeErrorReply (int status, const std::string& reason,
                                         const std::string& message);

private:
    struct State;
    std::shared_ptr<State> state;
};
} // namespace kestrova::standin
