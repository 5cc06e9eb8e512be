#pragma once

#include <juce_core/juce_core.h>

#include <exception>
#include <map>
#include <stdexcept>

namespace web::http
{
class http_response;
}

namespace CpprestHelpers
{
/** The exception of a malformed service reply: what() is the text for the log, userMessage
    the text for the user. */
class ApiError : public std::runtime_error
{
public:
    ApiError (const char* logText, const juce::String& userText);

    juce::String userMessage;
};

/** The record of one failed service call: a user text and a log text. An empty
    technicalMessage stands for success. A plain value; copy it freely between threads. */
struct ApiErrorMessage
{
    juce::String userMessage;
    juce::String technicalMessage;
    int statusCode = 0;
    juce::String reasonPhrase;
    juce::String exceptionType;
    /** The answer's Retry-After header as sent, empty when none; a status text's
        "{retryAfter}" tells it in words. */
    juce::String retryAfter;
};

/** User texts by HTTP status, chosen by each call site. Key 0 is the fallback for any status
    without its own entry; "{statusCode}" in a text is replaced by the status, "{retryAfter}"
    by describeRetryAfter of the answer's Retry-After header. */
using StatusTexts = std::map<int, juce::String>;

/** Makes the message of an exception caught around a service call. Never raises. */
ApiErrorMessage parseApiErrorMessage (const std::exception& exception,
                                      const StatusTexts& statusTexts);

/** Makes the message of a response with an error status. Waits on the calling thread for the
    body; a body that cannot be extracted gives the technical text "Internal server error". */
ApiErrorMessage parseApiErrorMessage (const web::http::http_response& response,
                                      const StatusTexts& statusTexts);

/** The common last step: trims the technical text, picks the user text from the status texts,
    fills in "{statusCode}" and "{retryAfter}" and appends the status to the technical text. */
void finishApiErrorMessage (ApiErrorMessage& message, const StatusTexts& statusTexts);

/** When to try again, in words, from a Retry-After value (seconds, or an HTTP date): "in 30
    seconds", "in 5 minutes", "in 2 hours"; "later" for a value that is missing, unreadable or
    already past. */
juce::String describeRetryAfter (const juce::String& retryAfter, juce::Time now);

/** The exception is the HTTP library's report of a request or body that timed out. */
bool isTimeout (const std::exception& exception);
} // namespace CpprestHelpers
