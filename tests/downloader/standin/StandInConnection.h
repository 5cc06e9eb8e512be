#pragma once

#include "tests/downloader/standin/StandInServerImpl.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <memory>
#include <optional>
#include <string>

namespace kestrova::standin
{
/** One HTTPS connection of the stand-in: TLS handshake, then requests read one after another
    (keep-alive), each recorded and answered with the reply the server picks, optionally after
    a delay and with the body in pieces. Lives while an operation of it is pending; runs only
    on the server's thread. Every socket operation has the server's socket time-out. */
class StandInConnection : public std::enable_shared_from_this<StandInConnection>
{
public:
    StandInConnection (std::shared_ptr<StandInServer::Impl> server, tcp::socket socket);

    void start();
    void close();

private:
    void read();
    void handle();
    void write();
    void send (net::const_buffer data, bool withHead, size_t bodyBytes);
    void afterWrite (boost::beast::error_code error, bool withHead, size_t bodyBytes);
    void hold();
    void endBody();
    void sendNextPiece();

    std::shared_ptr<StandInServer::Impl> server;
    boost::beast::ssl_stream<boost::beast::tcp_stream> stream;
    net::steady_timer delayTimer;
    boost::beast::flat_buffer buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser;
    ScriptedReply reply;
    std::string outgoing;
    size_t bodySent = 0;
    size_t bodyEnd = 0;
    size_t replyIndex = 0;
    bool keepAlive = false;
};
} // namespace kestrova::standin
