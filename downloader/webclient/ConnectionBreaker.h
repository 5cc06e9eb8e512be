#pragma once

#include <cpprest/http_client.h>

#include <memory>
#include <mutex>

/** Stops one HTTPS transfer of the HTTP library from any thread without touching the
    library's socket object.

    The library's own cancellation closes the socket from the cancelling thread while its
    network threads may be in the middle of a read on it, which the socket does not allow and
    which can crash. Instead, the breaker keeps its own duplicate of the connection's socket
    descriptor, taken on the network thread when the TLS handshake starts, and breaks a
    cancelled transfer with a shutdown of that socket: the pending read then ends with an
    error on the library's own thread and the transfer fails through the library's usual
    path.

    A breaker serves one connection: attach it to the HTTP configuration of a client made for
    one request. Thread-safe; `release` closes the duplicate once the transfer has ended. */
class ConnectionBreaker : public std::enable_shared_from_this<ConnectionBreaker>
{
public:
    ConnectionBreaker() = default;
    ~ConnectionBreaker();

    /** Makes the connection of requests sent with this configuration known to the breaker.
        Only TLS connections can be followed; returns false for a plain-HTTP base URL. */
    bool attachTo (web::http::client::http_client_config& config, const web::uri& baseUrl);

    /** Shuts the connection down now, or as soon as it is known. */
    void breakConnection();

    /** Forgets the connection; later calls do nothing. */
    void release();

    /** Called on the network thread with the connection's descriptor. */
    void connectionKnown (int descriptor);

private:
    std::mutex lock;
    int duplicate = -1;
    bool broken = false;
    bool released = false;

    ConnectionBreaker (const ConnectionBreaker&) = delete;
    ConnectionBreaker& operator= (const ConnectionBreaker&) = delete;
};
