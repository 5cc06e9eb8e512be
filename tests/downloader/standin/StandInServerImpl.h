#pragma once

// The inside of StandInServer, shared by the server and its connections. Test code only.

#include "tests/downloader/standin/StandInServer.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace kestrova::standin
{
namespace net = boost::asio;
using tcp = net::ip::tcp;

class StandInConnection;

/** The server's state: the io_context and its one thread, the listening socket, the idle
    timer, the live connections (touched only on the server thread) and, under the mutex, the
    recorded requests, routes and scripted replies. */
struct StandInServer::Impl : std::enable_shared_from_this<StandInServer::Impl>
{
    struct Route
    {
        std::string method;
        std::string pathPrefix;
        Handler handler;
    };

    Impl (std::shared_ptr<const TestCertificates> certs, Options opts)
        : certificates (std::move (certs)), options (opts),
          sslContext (net::ssl::context::tls_server), acceptor (io), idleTimer (io)
    {
        sslContext.use_certificate_chain (net::buffer (certificates->getServerCertificatePem()));
        sslContext.use_private_key (net::buffer (certificates->getServerKeyPem()),
                                    net::ssl::context::pem);

        const tcp::endpoint loopback (net::ip::make_address ("127.0.0.1"), 0);
        acceptor.open (loopback.protocol());
        acceptor.set_option (net::socket_base::reuse_address (true));
        acceptor.bind (loopback);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
    }

    void start()
    {
        accept();
        touch();
        thread = std::thread (
            [self = shared_from_this()]
            {
                self->io.run();
                self->markStopped();
            });
    }

    void accept();
    void touch();
    void shutdown();
    void record (const RecordedRequest& request);
    size_t beginReply();
    void noteSent (size_t replyIndex, bool headers, size_t bodyBytes);
    ScriptedReply replyTo (const RecordedRequest& request);

    void markStopped()
    {
        std::lock_guard lock (mutex);
        running = false;
        changed.notify_all();
    }

    std::shared_ptr<const TestCertificates> certificates;
    Options options;
    net::io_context io;
    net::ssl::context sslContext;
    tcp::acceptor acceptor;
    net::steady_timer idleTimer;
    int port = 0;
    std::thread thread;
    std::vector<std::weak_ptr<StandInConnection>> connections; // server thread only

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool running = true;
    std::vector<RecordedRequest> requests;
    size_t headersSent = 0;
    std::vector<size_t> bodyBytesSent; // per reply, in the order the replies started
    std::vector<Route> routes;
    std::map<std::pair<std::string, std::string>, std::deque<ScriptedReply>> scripted;
};
} // namespace kestrova::standin
