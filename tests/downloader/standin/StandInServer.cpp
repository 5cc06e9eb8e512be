#include "tests/downloader/standin/StandInServer.h"

#include "tests/downloader/standin/StandInConnection.h"
#include "tests/downloader/standin/StandInServerImpl.h"

#include <algorithm>

namespace kestrova::standin
{
namespace beast = boost::beast;

namespace
{
bool equalsIgnoringCase (const std::string& a, const std::string& b)
{
    return a.size() == b.size()
           && std::equal (a.begin(), a.end(), b.begin(),
                          [] (char x, char y)
                          {
                              // The cast matters because tolower is undefined for negative values,
                              // which a plain char can hold.
                              return std::tolower ((unsigned char) x)
                                     == std::tolower ((unsigned char) y);
                          });
}
} // namespace

std::optional<std::string> RecordedRequest::findHeader (const std::string& name) const
{
    for (const auto& [headerName, value] : headers)
        if (equalsIgnoringCase (headerName, name))
            return value;
    return std::nullopt;
}

std::string RecordedRequest::getPath() const
{
    // Without a '?', find returns npos and substr keeps the whole target; "/a?b=1" gives "/a".
    return target.substr (0, target.find ('?'));
}

void StandInServer::Impl::accept()
{
    // One call accepts one connection, so the handler calls accept() again at its end. The
    // captured shared_ptr keeps the Impl alive while the wait is pending.
    acceptor.async_accept (
        [self = shared_from_this()] (beast::error_code error, tcp::socket socket)
        {
            if (error)
                return; // closed by shutdown
            self->touch();
            auto connection = std::make_shared<StandInConnection> (self, std::move (socket));
            // Drops entries of finished connections, so the list does not grow with every
            // connection served.
            std::erase_if (self->connections,
                           [] (auto& weak)
                           {
                               return weak.expired();
                           });
            self->connections.push_back (connection);
            connection->start();
            self->accept();
        });
}

void StandInServer::Impl::touch()
{
    // Setting a new expiry cancels the pending wait, whose handler then gets an error and does not
    // shut down. With a limit of 30000 ms, a touch at 10 s moves the stop to 40 s.
    idleTimer.expires_after (options.idleLimit);
    idleTimer.async_wait (
        [self = shared_from_this()] (beast::error_code error)
        {
            if (! error)
                self->shutdown();
        });
}

void StandInServer::Impl::shutdown()
{
    // Errors are dropped so that a second shutdown, say stop() after the idle limit, does no harm.
    // Closing the acceptor and cancelling the timer end their pending waits, which would otherwise
    // keep io.run() from returning.
    beast::error_code ignored;
    acceptor.close (ignored);
    idleTimer.cancel();
    for (auto& weak : connections)
        if (auto connection = weak.lock())
            connection->close();
    connections.clear();
}

void StandInServer::Impl::record (const RecordedRequest& request)
{
    std::lock_guard lock (mutex);
    requests.push_back (request);
    changed.notify_all();
}

size_t StandInServer::Impl::beginReply()
{
    // The index stays valid because the vector only grows; the slot must exist before noteSent is
    // called with it.
    std::lock_guard lock (mutex);
    bodyBytesSent.push_back (0);
    return bodyBytesSent.size() - 1;
}

void StandInServer::Impl::noteSent (size_t replyIndex, bool headers, size_t bodyBytes)
{
    std::lock_guard lock (mutex);
    if (headers)
        ++headersSent;
    // Adds to a running total: calls with 100 and 50 leave 150. The index is not range-checked, so
    // it must come from beginReply().
    bodyBytesSent[replyIndex] += bodyBytes;
    changed.notify_all();
}

ScriptedReply StandInServer::Impl::replyTo (const RecordedRequest& request)
{
    Handler handler;
    {
        std::lock_guard lock (mutex);
        // The script key is the exact path without the query. A used-up queue stays in the map,
        // hence the test for empty.
        auto script = scripted.find ({ request.method, request.getPath() });
        if (script != scripted.end() && ! script->second.empty())
        {
            auto reply = script->second.front();
            script->second.pop_front();
            return reply;
        }

        // Walks from the newest route back, so a later route overrides an earlier one that also
        // matches.
        for (auto route = routes.rbegin(); route != routes.rend(); ++route)
        {
            if (route->method == request.method
                && request.getPath().rfind (route->pathPrefix, 0) == 0)
            {
                handler = route->handler;
                break;
            }
        }
    }

    // Called after the mutex is released, on a copy of the handler, so a handler may itself call
    // addRoute() or getRequests(), which lock the same non-recursive mutex.
    if (handler)
        return handler (request);

    ScriptedReply notFound;
    notFound.status = 404;
    notFound.reason = "Not Found";
    notFound.body = R"({"meta":{"message":"No such endpoint"}})";
    return notFound;
}

StandInServer::StandInServer (std::shared_ptr<const TestCertificates> certificates, Options options)
{
    if (certificates == nullptr)
        certificates = std::make_shared<TestCertificates>();
    // The Impl must be owned by a shared_ptr before start(), which calls shared_from_this().
    impl = std::make_shared<Impl> (std::move (certificates), options);
    impl->start();
}

StandInServer::~StandInServer()
{
    // stop() only posts the request, so the wait is needed too: destroying a std::thread that is
    // still joinable terminates the program.
    stop();
    waitUntilStopped();
}

int StandInServer::getPort() const
{
    return impl->port;
}

std::string StandInServer::getBaseUrl() const
{
    return "https://127.0.0.1:" + std::to_string (impl->port);
}

const TestCertificates& StandInServer::getCertificates() const
{
    return *impl->certificates;
}

std::shared_ptr<const TestCertificates> StandInServer::shareCertificates() const
{
    return impl->certificates;
}

void StandInServer::addRoute (const std::string& method, const std::string& pathPrefix,
                              Handler handler)
{
    std::lock_guard lock (impl->mutex);
    impl->routes.push_back ({ method, pathPrefix, std::move (handler) });
}

void StandInServer::scriptOnce (const std::string& method, const std::string& path,
                                ScriptedReply reply)
{
    std::lock_guard lock (impl->mutex);
    impl->scripted[{ method, path }].push_back (std::move (reply));
}

std::vector<RecordedRequest> StandInServer::getRequests() const
{
    std::lock_guard lock (impl->mutex);
    return impl->requests;
}

size_t StandInServer::getRequestCount() const
{
    std::lock_guard lock (impl->mutex);
    return impl->requests.size();
}

bool StandInServer::waitForRequests (size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock (impl->mutex);
    // The condition is tested before sleeping, so a count already reached returns true at once; on
    // time-out the result is the condition's last value.
    return impl->changed.wait_for (lock, timeout,
                                   [&]
                                   {
                                       return impl->requests.size() >= count;
                                   });
}

bool StandInServer::waitForHeadersSent (size_t replies, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock (impl->mutex);
    return impl->changed.wait_for (lock, timeout,
                                   [&]
                                   {
                                       return impl->headersSent >= replies;
                                   });
}

bool StandInServer::waitForBodyBytesSent (size_t replyIndex, size_t bytes,
                                          std::chrono::milliseconds timeout) const
{
    std::unique_lock lock (impl->mutex);
    return impl->changed.wait_for (lock, timeout,
                                   [&]
                                   {
                                       // The size test comes first because the reply may not have
                                       // begun yet, and then has no slot to read.
                                       return replyIndex < impl->bodyBytesSent.size()
                                              && impl->bodyBytesSent[replyIndex] >= bytes;
                                   });
}

void StandInServer::stop()
{
    // A weak capture: a post that never runs (the server already stopped) must not keep the
    // server alive through its own queue.
    net::post (impl->io,
               [weak = std::weak_ptr<Impl> (impl)]
               {
                   if (auto self = weak.lock())
                       self->shutdown();
               });
}

bool StandInServer::isRunning() const
{
    // Turns false only after io.run() has returned, so it can still be true shortly after stop().
    std::lock_guard lock (impl->mutex);
    return impl->running;
}

void StandInServer::waitUntilStopped()
{
    // A thread cannot join itself, and after a join the thread is no longer joinable, so a later
    // call returns at once.
    if (impl->thread.joinable() && impl->thread.get_id() != std::this_thread::get_id())
        impl->thread.join();
}
} // namespace kestrova::standin
