/*
 * Accepts plain TCP connections on a loopback port, counts them and answers each with one fixed
 * HTTP reply before closing it. The constructor queues the first accept and then starts a thread
 * that runs the handlers; each accept queues the next. The destructor stops that loop and joins
 * the thread.
 */
#include "tests/downloader/standin/PlainHttpRecorder.h"

// Boost.Asio's coroutine header uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio.hpp>

namespace kestrova::standin
{
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct PlainHttpRecorder::Impl : std::enable_shared_from_this<PlainHttpRecorder::Impl>
{
    // Port 0 lets the system choose a free port, which is then read back from the bound acceptor.
    // It is set before the thread starts and stays unchanged, so getPort() needs no lock.
    Impl() : acceptor (io, tcp::endpoint (net::ip::make_address ("127.0.0.1"), 0))
    {
        port = acceptor.local_endpoint().port();
    }

    void accept()
    {
        acceptor.async_accept (
            [self = shared_from_this()] (boost::system::error_code error, tcp::socket socket)
            {
                if (error)
                    return; // closed by the destructor
                // Counted on accept, before any byte is read, so a client that connects and sends
                // nothing still shows up.
                ++self->connections;
                self->answer (std::make_shared<tcp::socket> (std::move (socket)));
                self->accept();
            });
    }

    void answer (std::shared_ptr<tcp::socket> socket)
    {
        auto buffer = std::make_shared<net::streambuf>();
        net::async_read_until (
            *socket, *buffer, "\r\n\r\n",
            [socket, buffer] (boost::system::error_code error, size_t)
            {
                if (error)
                    return;
                // Static because async_write does not copy the data, which must stay valid until
                // the write ends. Content-Length 5 matches "plain".
                static const std::string reply =
                    "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                    "Content-Length: 5\r\nConnection: close\r\n\r\nplain";
                net::async_write (*socket, net::buffer (reply),
                                  [socket] (boost::system::error_code, size_t)
                                  {
                                      boost::system::error_code ignored;
                                      socket->close (ignored);
                                  });
            });
    }

    net::io_context io;
    tcp::acceptor acceptor;
    int port = 0;
    std::atomic<int> connections { 0 };
    std::thread thread;
};

PlainHttpRecorder::PlainHttpRecorder() : impl (std::make_shared<Impl>())
{
    // Must come before the thread starts: without pending work io.run() would return at once. It
    // cannot move into Impl's constructor, where shared_from_this() does not work yet.
    impl->accept();
    impl->thread = std::thread ([impl = impl] { impl->io.run(); });
}

PlainHttpRecorder::~PlainHttpRecorder()
{
    impl->io.stop();
    impl->thread.join();
}

int PlainHttpRecorder::getPort() const
{
    return impl->port;
}

int PlainHttpRecorder::getConnectionCount() const
{
    return impl->connections.load();
}
} // namespace kestrova::standin
