#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Where the web client writes its log lines ("[Api] ..."), one message per call.

    The downloader's application log installs itself as the framework's current logger, which
    the default implementation writes to; tests hand the facade a log that captures the lines.
    Implementations are called from any thread (message thread, the facade's pool thread, the
    download thread and the HTTP library's task threads) and must serialise themselves.
*/
class ApiLog
{
public:
    virtual ~ApiLog() = default;

    virtual void write (const juce::String& message) = 0;

    /** The log that hands every line to juce::Logger::writeToLog, that is to the current
        logger, or to the standard error stream when none is installed. */
    static std::shared_ptr<ApiLog> makeFrameworkLog();

    /** How the log names an account: the first letter of its e-mail address and the domain
        only ("u***@example.com"; "u***" without a domain), so the log never holds the address
        itself. */
    static juce::String nameAccount (const juce::String& email);
};
