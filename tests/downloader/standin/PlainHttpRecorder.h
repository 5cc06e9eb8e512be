#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace kestrova::standin
{
/** A plain-HTTP listener on 127.0.0.1 that counts the connections it gets and answers each
    request with "200 OK" and a short body: the address a client must never reach, in tests of
    redirects away from https.

    Serves on a thread of its own from construction until destruction; any thread may ask for
    the port and the count. */
class PlainHttpRecorder
{
public:
    PlainHttpRecorder();
    ~PlainHttpRecorder();

    PlainHttpRecorder (const PlainHttpRecorder&) = delete;
    PlainHttpRecorder& operator= (const PlainHttpRecorder&) = delete;

    int getPort() const;
    int getConnectionCount() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl;
};
} // namespace kestrova::standin
