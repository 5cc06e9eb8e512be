#pragma once

#include "tests/downloader/standin/TestCertificates.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::standin
{
/** One request as the stand-in received it: headers in arrival order with their spelling. */
struct RecordedRequest
{
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    /** The first header of that name (compared without regard to case), if any. */
    std::optional<std::string> findHeader (const std::string& name) const;

    /** The target without its query. */
    std::string getPath() const;
};

/** What the stand-in answers to one request. The reply is written as raw HTTP/1.1, so the
    reason phrase may be empty and the Content-Type may be left out. */
struct ScriptedReply
{
    int status = 200;
    std::string reason = "OK";
    std::optional<std::string> contentType = std::string ("application/json");
    std::string body;
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    std::chrono::milliseconds delay { 0 }; // wait before answering (bounded by the idle limit)
    bool dropConnection = false;          // close the connection instead of answering
    bool omitContentLength = false;       // no Content-Length: the body ends where the
                                          // connection is closed

    // Sending the body in pieces, for transfers with progress, stalls and broken connections.
    // Content-Length, unless left out, always announces the whole body.
    size_t chunkSize = 0;                      // 0: the body goes out with the headers
    std::chrono::milliseconds chunkDelay { 0 }; // pause before every piece after the first
    std::optional<size_t> closeAfterBodyBytes; // close the connection after this many bytes
    std::optional<size_t> stallAfterBodyBytes; // send this many, then hold the connection open,
                                               // silent, until the socket time-out or stop()
};

/** Limits of a StandInServer: it stops itself after the idle limit without requests or
    connections, and every socket operation must finish within the socket time-out. */
struct StandInOptions
{
    std::chrono::milliseconds idleLimit { 30000 };
    std::chrono::milliseconds socketTimeout { 20000 };
};

/** A local HTTPS stand-in of the publisher's web service, for tests and manual runs.

    Listens on 127.0.0.1 only, on an ephemeral port, with a leaf certificate of a throw-away
    CA (TestCertificates). Records every request and answers it by, in this order: a reply
    scripted once for the method and path, the newest route whose method matches and whose
    path prefix matches, else 404. Routes are how the service's endpoints are built
    (StandInService), and how further endpoints are added.

    Lifecycle: serves from construction on one thread of its own; stops when stop() is called,
    when it is destroyed, or by itself once no request or connection has arrived for the idle
    limit. Every socket operation has a time-out, so no loop can run unbounded.
    Threads: every public function may be called from any thread; handlers run on the server's
    thread and must not call stop().
*/
class StandInServer
{
public:
    using Handler = std::function<ScriptedReply (const RecordedRequest&)>;

    using Options = StandInOptions;

    explicit StandInServer (std::shared_ptr<const TestCertificates> certificates = nullptr,
                            Options options = {});
    ~StandInServer();

    StandInServer (const StandInServer&) = delete;
    StandInServer& operator= (const StandInServer&) = delete;

    int getPort() const;
    /** "https://127.0.0.1:" and the port, without a trailing slash. */
    std::string getBaseUrl() const;
    const TestCertificates& getCertificates() const;
    /** The certificates, for a second server that the same clients trust. */
    std::shared_ptr<const TestCertificates> shareCertificates() const;

    void addRoute (const std::string& method, const std::string& pathPrefix, Handler handler);
    /** Answers the next request with this method and exact path with the reply, once. */
    void scriptOnce (const std::string& method, const std::string& path, ScriptedReply reply);

    std::vector<RecordedRequest> getRequests() const;
    size_t getRequestCount() const;
    /** Waits until at least that many requests were recorded or the time-out passed. */
    bool waitForRequests (size_t count, std::chrono::milliseconds timeout) const;

    /** Waits until the status line and headers of that many replies (counted from the first
        reply of the server, whatever their path) have been handed to the socket. */
    bool waitForHeadersSent (size_t replies, std::chrono::milliseconds timeout) const;
    /** Waits until at least that many body bytes of reply number replyIndex (0 for the first
        reply of the server) have been handed to the socket. */
    bool waitForBodyBytesSent (size_t replyIndex, size_t bytes,
                               std::chrono::milliseconds timeout) const;

    void stop();
    bool isRunning() const;
    /** Blocks until the server has stopped (by stop() or the idle limit). */
    void waitUntilStopped();

    struct Impl;

private:
    std::shared_ptr<Impl> impl;
};
} // namespace kestrova::standin
