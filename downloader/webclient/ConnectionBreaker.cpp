#include "downloader/webclient/ConnectionBreaker.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>;

/** What a TLS session carries for its breaker: the stream whose socket to take and the
    breaker, which may be gone by the time the handshake starts. Freed with the session. */
struct SessionLink
{
    TlsStream* stream = nullptr;
    std::weak_ptr<ConnectionBreaker> breaker;
    bool taken = false;
};

void freeSessionLink (void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*)
{
    delete static_cast<SessionLink*> (pointer);
}

int getSessionLinkIndex()
{
    static const int index = SSL_get_ex_new_index (0, nullptr, nullptr, nullptr, freeSessionLink);
    return index;
}

/** Runs on the network thread inside the handshake, when the socket is connected and only
    this handshake uses it. */
void onSessionEvent (const SSL* session, int, int)
{
    auto* link = static_cast<SessionLink*> (SSL_get_ex_data (session, getSessionLinkIndex()));
    if (link == nullptr || link->taken)
        return;
    link->taken = true;
    if (auto breaker = link->breaker.lock())
        breaker->connectionKnown (link->stream->next_layer().native_handle());
}
} // namespace

ConnectionBreaker::~ConnectionBreaker()
{
    release();
}

bool ConnectionBreaker::attachTo (web::http::client::http_client_config& config,
                                  const web::uri& baseUrl)
{
    if (baseUrl.scheme() != "https")
        return false;

    config.set_nativehandle_options (
        [weak = std::weak_ptr<ConnectionBreaker> (shared_from_this())] (
            web::http::client::native_handle handle)
        {
            auto* stream = static_cast<TlsStream*> (handle);
            auto* session = stream->native_handle();
            if (SSL_get_ex_data (session, getSessionLinkIndex()) != nullptr)
                return; // a connection is followed by the first breaker only
            auto* link = new SessionLink{stream, weak};
            if (SSL_set_ex_data (session, getSessionLinkIndex(), link) != 1)
            {
                delete link;
                return;
            }
            SSL_set_info_callback (session, onSessionEvent);
        });
    return true;
}

void ConnectionBreaker::connectionKnown (int descriptor)
{
    std::lock_guard<std::mutex> guard (lock);
    if (released || duplicate >= 0 || descriptor < 0)
        return;
    duplicate = ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0);
    if (broken && duplicate >= 0)
        ::shutdown (duplicate, SHUT_RDWR);
}

void ConnectionBreaker::breakConnection()
{
    std::lock_guard<std::mutex> guard (lock);
    broken = true;
    if (duplicate >= 0)
        ::shutdown (duplicate, SHUT_RDWR);
}

void ConnectionBreaker::release()
{
    std::lock_guard<std::mutex> guard (lock);
    released = true;
    if (duplicate >= 0)
        ::close (duplicate);
    duplicate = -1;
}
