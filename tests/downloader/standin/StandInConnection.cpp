/*
 * Drives one TLS connection as a chain of asynchronous steps: handshake, read, handle, write, then
 * afterWrite() after each finished write. afterWrite() decides what follows: another body piece, a
 * stall, the next request, or one of two ways of ending. The scripted reply steers these choices,
 * and the progress through its body is kept in bodySent and bodyEnd. Each handler holds a shared
 * pointer to the connection, which keeps it alive between steps.
 */
#include "tests/downloader/standin/StandInConnection.h"

#include <algorithm>

namespace kestrova::standin
{
namespace beast = boost::beast;
namespace http = beast::http;

namespace
{
// The status line and headers; the body follows separately, so that it can be sent in pieces.
std::string serialiseHead (const ScriptedReply& reply, bool keepAlive)
{
    std::string text = "HTTP/1.1 " + std::to_string (reply.status) + " " + reply.reason + "\r\n";
    if (reply.contentType.has_value())
        text += "Content-Type: " + *reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.extraHeaders)
        text += name + ": " + value + "\r\n";
    // Announces the full body size even when the reply is scripted to break off early, so the
    // client can tell that bytes are missing.
    if (! reply.omitContentLength)
        text += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";
    if (! keepAlive)
        text += "Connection: close\r\n";
    text += "\r\n";
    return text;
}

// Largest request body the stand-in accepts; the service's requests are small forms.
constexpr std::uint64_t maxRequestBody = 1 << 20;
} // namespace

// `server` is declared before the stream and the timer and so is initialised first; both are built
// from it, as the parameter has been moved from by then.
StandInConnection::StandInConnection (std::shared_ptr<StandInServer::Impl> serverImpl,
                                      tcp::socket socket)
    : server (std::move (serverImpl)), stream (std::move (socket), server->sslContext),
      delayTimer (server->io)
{
}

void StandInConnection::start()
{
    // The time-out is a deadline for the operations that follow, not a repeating one, so read()
    // and send() set it anew.
    beast::get_lowest_layer (stream).expires_after (server->options.socketTimeout);
    stream.async_handshake (net::ssl::stream_base::server,
                            [self = shared_from_this()] (beast::error_code error)
                            {
                                if (! error)
                                    self->read();
                            });
}

// May run more than once: cancelling the timer wakes a handler waiting in hold(), which calls
// close() again, and errors from closing are ignored.
void StandInConnection::close()
{
    beast::error_code ignored;
    delayTimer.cancel();
    beast::get_lowest_layer (stream).socket().close (ignored);
}

void StandInConnection::read()
{
    // A Beast parser serves one message, so each request gets a new one. `buffer` is kept, since
    // it may already hold the start of the next request.
    parser.emplace();
    parser->body_limit (maxRequestBody);
    beast::get_lowest_layer (stream).expires_after (server->options.socketTimeout);
    http::async_read (stream, buffer, *parser,
                      [self = shared_from_this()] (beast::error_code error, size_t)
                      {
                          // Also the normal end of a kept-alive connection, when the client closes
                          // it or stays silent past the time-out. A body over the limit ends here
                          // too.
                          if (error)
                              self->close();
                          else
                              self->handle();
                      });
}

void StandInConnection::handle()
{
    const auto& message = parser->get();
    RecordedRequest request;
    request.method = std::string (message.method_string());
    request.target = std::string (message.target());
    for (const auto& field : message)
        request.headers.emplace_back (std::string (field.name_string()),
                                      std::string (field.value()));
    request.body = message.body();
    keepAlive = message.keep_alive();

    server->touch();
    // Recorded before the reply is chosen, so a request shows up even if its connection is then
    // dropped unanswered.
    server->record (request);
    reply = server->replyTo (request);

    if (reply.delay.count() > 0)
    {
        // The delay comes before write(), so it also postpones a scripted drop.
        delayTimer.expires_after (reply.delay);
        delayTimer.async_wait (
            [self = shared_from_this()] (beast::error_code error)
            {
                if (! error)
                    self->write();
            });
    }
    else
    {
        write();
    }
}

void StandInConnection::write()
{
    if (reply.dropConnection)
    {
        close();
        return;
    }

    // A reply that is cut, stalled or without a length leaves the client no clear start for a next
    // one, so the connection is not reused.
    keepAlive = keepAlive && reply.status >= 200 && ! reply.closeAfterBodyBytes.has_value()
                && ! reply.stallAfterBodyBytes.has_value() && ! reply.omitContentLength;
    // The smallest limit wins: a body of 1000 bytes with closeAfterBodyBytes 400 stops at 400, and
    // with 5000 it is sent whole.
    bodyEnd = std::min ({ reply.body.size(), reply.closeAfterBodyBytes.value_or (reply.body.size()),
                          reply.stallAfterBodyBytes.value_or (reply.body.size()) });
    bodySent = 0;
    replyIndex = server->beginReply();
    outgoing = serialiseHead (reply, keepAlive);
    if (reply.chunkSize == 0)
    {
        outgoing.append (reply.body, 0, bodyEnd);
        bodySent = bodyEnd;
        send (net::buffer (outgoing), true, bodyEnd);
        return;
    }
    // In pieces mode the head goes alone; afterWrite() then starts the body.
    send (net::buffer (outgoing), true, 0);
}

// `data` must stay valid until afterWrite() runs. It points into `outgoing` or `reply.body`, which
// are left untouched meanwhile.
void StandInConnection::send (net::const_buffer data, bool withHead, size_t bodyBytes)
{
    beast::get_lowest_layer (stream).expires_after (server->options.socketTimeout);
    net::async_write (stream, data,
                      [self = shared_from_this(), withHead, bodyBytes] (beast::error_code error,
                                                                        size_t)
                      {
                          self->afterWrite (error, withHead, bodyBytes);
                      });
}

void StandInConnection::afterWrite (beast::error_code error, bool withHead, size_t bodyBytes)
{
    if (error)
    {
        close();
        return;
    }
    // Noted after the write succeeded, whereas bodySent moves on when a piece is handed over.
    server->noteSent (replyIndex, withHead, bodyBytes);
    if (bodySent < bodyEnd)
        sendNextPiece();
    else if (reply.stallAfterBodyBytes.has_value() && bodyEnd < reply.body.size())
        hold();
    else if (keepAlive)
        read();
    else if (reply.omitContentLength)
        endBody();
    else
        close();
}

// A body without Content-Length ends where the connection ends: with the TLS close
// notification, so that the client takes it for the body's end and not for a broken transfer.
// The client need not answer it; a short wait bounds that.
void StandInConnection::endBody()
{
    beast::get_lowest_layer (stream).expires_after (std::chrono::seconds (2));
    stream.async_shutdown (
        [self = shared_from_this()] (beast::error_code)
        {
            self->close();
        });
}

// A stalled reply: the connection stays open and silent until the socket time-out or stop().
void StandInConnection::hold()
{
    delayTimer.expires_after (server->options.socketTimeout);
    delayTimer.async_wait (
        [self = shared_from_this()] (beast::error_code)
        {
            self->close();
        });
}

void StandInConnection::sendNextPiece()
{
    const auto sendPiece = [self = shared_from_this()]
    {
        // The last piece is what remains: 100000 bytes in chunks of 32768 go out as three full
        // pieces and one of 1696.
        const auto size = std::min (self->reply.chunkSize, self->bodyEnd - self->bodySent);
        const auto offset = self->bodySent;
        self->bodySent += size;
        self->send (net::buffer (self->reply.body.data() + offset, size), false, size);
    };

    // The first piece follows the head at once; chunkDelay separates the later ones.
    if (bodySent == 0 || reply.chunkDelay.count() == 0)
    {
        sendPiece();
        return;
    }

    delayTimer.expires_after (reply.chunkDelay);
    delayTimer.async_wait (
        [sendPiece] (beast::error_code error)
        {
            if (! error)
                sendPiece();
        });
}
} // namespace kestrova::standin
