#pragma once

#include "downloader/webclient/Api.h"
#include "downloader/webclient/ApiLog.h"
#include "downloader/webclient/CheckedFileWriter.h"
#include "downloader/webclient/ConnectionBreaker.h"
#include "downloader/webclient/CpprestHelpers.h"
#include "downloader/webclient/SpeedWindow.h"

#include <cpprest/http_client.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

/** The state of one package transfer of SoundbankDownloader, shared by its continuations,
    which run one after another: the partial file and the speed window are touched by one
    thread at a time.

    The transfer follows redirects itself (the library's own following is off): only to https
    addresses, at most RedirectRules::maxHops of them, and without the api key and token,
    which go to the configured service only. A 206 answer whose Content-Range starts at
    another byte than asked is never appended: the transfer starts over from the first byte,
    once. Each hop has a client and a ConnectionBreaker of
    its own; cancelling the transfer breaks the connection of the hop under way.

    Lifecycle: SoundbankDownloader makes it, prepares the first hop (which checks the address),
    opens the partial file, connects the cancellation and sends; from then on the
    continuations own it until the single end of the transfer is reported.
*/
class PackageTransfer : public std::enable_shared_from_this<PackageTransfer>
{
public:
    /** One request of the transfer: its client and the breaker attached to it. */
    struct Hop
    {
        web::uri base;
        web::http::client::http_client client;
        std::shared_ptr<ConnectionBreaker> breaker;
        bool breakerFollows = false;
    };

    PackageTransfer (Api::RecordReference record, long long soundbankId, juce::File partFile,
                     std::shared_ptr<ApiLog> log);
    ~PackageTransfer();

    /** The headers of every request (the api key and token go with the first one only) and
        the client settings, which the transfer uses without the library's redirects. */
    void setRequest (std::map<std::string, std::string> headers,
                     web::http::client::http_client_config config);

    /** Makes the client of a request to the base address; raises for an invalid address. */
    Hop prepareHop (const web::uri& base);

    /** Opens the partial file for appending; raises when it cannot be opened. */
    void openPartFile();

    /** Cancelling the source stops the transfer. */
    void connectCancellation (pplx::cancellation_token_source source);

    /** Signalled once the partial file is closed for good. */
    std::shared_ptr<juce::WaitableEvent> getEndedEvent() const { return ended; }

    /** Sends the request for the resource through the hop and handles its answer. */
    void send (Hop hop, const web::uri& resource, bool withKeys);

    long long getResumeOffset() const { return resumeOffset; }

private:
    void breakConnection();
    void end();
    bool isRecordAlive() const;
    void closeFile (bool failed);
    void postFinished (const juce::String& text);
    void report (const CpprestHelpers::ApiErrorMessage& message);
    void refuse (const juce::String& logText, const juce::String& userText);
    void postProgress (long long count);
    /** Logs the library's text of a failure (unless the transfer was stopped) and returns the
        user's text for it. */
    juce::String describeFailure (const std::exception& error, bool duringBody) const;
    void dropResponse (const web::http::http_response& response);
    /** After a 206 from another byte than asked: empties the partial file and asks for the
        whole package again, once; a second such answer fails the transfer (D12). */
    void startOver (const juce::String& contentRange);
    juce::String readBody (const web::http::http_response& response, bool writeToFile);
    CpprestHelpers::ApiErrorMessage makeErrorMessage (const web::http::http_response& r) const;
    void followRedirect (const web::uri& target);
    void handleResponse (const web::http::http_response& response);

    Api::RecordReference record;
    long long soundbankId = 0;
    juce::File partFile;
    bool partFileExisted = false;
    long long resumeOffset = 0;
    std::shared_ptr<ApiLog> log;
    std::map<std::string, std::string> headers;
    web::http::client::http_client_config httpConfig;
    int hops = 0;
    web::uri requestAddress; // where the request under way went
    web::uri startBase, startResource; // of the first request, to the service
    bool startedOver = false;
    std::unique_ptr<CheckedFileWriter> file;
    pplx::cancellation_token_source cancellation;
    SpeedWindow speed;
    std::atomic<bool> reported{false};
    // Signalled once the partial file is closed for good (manual reset).
    std::shared_ptr<juce::WaitableEvent> ended = std::make_shared<juce::WaitableEvent> (true);

    mutable std::mutex breakerLock;
    std::shared_ptr<ConnectionBreaker> breaker; // of the hop under way; guarded by breakerLock
    bool cancelRequested = false;               // guarded by breakerLock
};
