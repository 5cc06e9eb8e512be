/*
 * Turns a failed service call, caught as an exception or received as a response, into one
 * ApiErrorMessage with a text for the user and one for the log. Both parseApiErrorMessage
 * overloads gather status, reason, Retry-After and technical text from their source, then pass the
 * record to finishApiErrorMessage, which chooses the user text and fills its placeholders. The
 * waiting time in words comes from describeRetryAfter, which takes the current time as an argument
 * and so depends on no clock of its own.
 */
#include "downloader/webclient/CpprestHelpers.h"

#include "downloader/webclient/ApiException.h"

#include <cpprest/asyncrt_utils.h>
#include <cpprest/http_msg.h>

#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace CpprestHelpers
{
namespace
{
// The compiler's type names are mangled; show the readable form in the log.
juce::String readableTypeName (const std::type_info& type)
{
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with free, not
    // delete. When it fails, the mangled name is used.
    std::unique_ptr<char, decltype (&std::free)> demangled (
        abi::__cxa_demangle (type.name(), nullptr, nullptr, &status), &std::free);
    const juce::String name (status == 0 && demangled != nullptr ? demangled.get() : type.name());
    return name.replace ("class ", "");
}

juce::String readWholeStream (const std::shared_ptr<std::istream>& stream)
{
    if (stream == nullptr)
        return {};
    // A fail state left by an earlier read would make the seek do nothing; clearing and rewinding
    // lets the same exception be parsed more than once.
    stream->clear();
    stream->seekg (0, std::ios::beg);
    const std::string text ((std::istreambuf_iterator<char> (*stream)),
                            std::istreambuf_iterator<char>());
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

/** The framework's JSON reader turns each half of an escaped surrogate pair ("\ud83d\ude00")
    into a character of its own, which is no character and no valid UTF-8: the pairs are
    joined into the character they stand for, and a half without its other half becomes
    U+FFFD. */
juce::String joinSurrogatePairs (const juce::String& text)
{
    const auto isHigh = [] (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; };
    const auto isLow = [] (juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; };
    juce::String joined;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // The next character is only looked at here and consumed in the branch below, so a high
        // half followed by something else does not swallow it. For d83d and de00 the sum is
        // 0x10000 + 0xf400 + 0x200 = 0x1f600. At the end of the text the look-ahead sees the
        // terminating zero, which is no low half.
        if (isHigh (c) && isLow (*p))
            joined +=
                (juce::juce_wchar) (0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00));
        else
            joined += isHigh (c) || isLow (c) ? (juce::juce_wchar) 0xfffd : c;
    }
    return joined;
}
} // namespace

ApiError::ApiError (const char* logText, const juce::String& userText)
    : std::runtime_error (logText), userMessage (userText)
{
}

ApiErrorMessage parseApiErrorMessage (const std::exception& exception,
                                      const StatusTexts& statusTexts)
{
    ApiErrorMessage message;
    message.exceptionType = readableTypeName (typeid (exception));

    // ApiException derives from http_exception, so its status and reason are taken here too; other
    // exceptions keep status 0.
    if (const auto* httpError = dynamic_cast<const web::http::http_exception*> (&exception))
    {
        message.statusCode = httpError->error_code().value();
        message.reasonPhrase = juce::String::fromUTF8 (httpError->what()).trim();
    }

    if (const auto* apiException =
            dynamic_cast<const org::openapitools::client::api::ApiException*> (&exception))
    {
        // Bad JSON parses to a void var, whose properties read as empty text.
        const auto body = juce::JSON::parse (readWholeStream (apiException->getContent()));
        message.technicalMessage = joinSurrogatePairs (
            body.getProperty ("meta", {}).getProperty ("message", {}).toString());
        if (const auto retry = apiException->getHeaders().find ("Retry-After");
            retry != apiException->getHeaders().end())
            message.retryAfter = juce::String::fromUTF8 (retry->second.c_str());
    }
    else if (const auto* apiError = dynamic_cast<const ApiError*> (&exception))
    {
        message.technicalMessage = juce::String::fromUTF8 (apiError->what());
        message.userMessage = apiError->userMessage;
    }

    // Reached with an empty text when the body is missing, is not JSON or has no meta.message, and
    // for exceptions of other types.
    if (message.technicalMessage.isEmpty())
        message.technicalMessage = juce::String::fromUTF8 (exception.what());

    // The type name is added only after this step, because the user text may be copied from the
    // technical text and should not show it. A log text ends up as "text (status code: 404)
    // [type]".
    finishApiErrorMessage (message, statusTexts);
    message.technicalMessage << " [" << message.exceptionType << "]";
    return message;
}

ApiErrorMessage parseApiErrorMessage (const web::http::http_response& response,
                                      const StatusTexts& statusTexts)
{
    ApiErrorMessage message;
    message.statusCode = response.status_code();
    message.reasonPhrase = juce::String::fromUTF8 (response.reason_phrase().c_str());
    const auto& headers = response.headers();
    if (const auto retry = headers.find ("Retry-After"); retry != headers.end())
        message.retryAfter = juce::String::fromUTF8 (retry->second.c_str());

    try
    {
        // Passing true skips the library's check of the content type, so an HTML error page is
        // read as well; get() waits and rethrows a failed read into the handler below.
        const auto body = response.extract_utf8string (true).get();
        message.technicalMessage =
            juce::String::fromUTF8 (body.data(), static_cast<int> (body.size()));
    }
    catch (const std::exception&)
    {
        message.technicalMessage = "Internal server error";
    }

    finishApiErrorMessage (message, statusTexts);
    return message;
}

void finishApiErrorMessage (ApiErrorMessage& message, const StatusTexts& statusTexts)
{
    message.technicalMessage = message.technicalMessage.trim();

    // The status's own text wins over key 0, and both replace a user text that is already set;
    // that one, or else the technical text, is used only when neither entry exists.
    if (const auto it = statusTexts.find (message.statusCode); it != statusTexts.end())
        message.userMessage = it->second;
    else if (const auto fallback = statusTexts.find (0); fallback != statusTexts.end())
        message.userMessage = fallback->second;
    else if (message.userMessage.isEmpty())
        message.userMessage = message.technicalMessage;

    message.userMessage =
        message.userMessage.replace ("{statusCode}", juce::String (message.statusCode));
    if (message.userMessage.contains ("{retryAfter}"))
        message.userMessage = message.userMessage.replace (
            "{retryAfter}", describeRetryAfter (message.retryAfter, juce::Time::getCurrentTime()));
    // Added after the user text was chosen, so it stays out of it. It also keeps the technical
    // text from being empty, which would stand for success, when the body was empty.
    message.technicalMessage << " (status code: " << message.statusCode << ")";
}

juce::String describeRetryAfter (const juce::String& retryAfter, juce::Time now)
{
    const auto value = retryAfter.trim();
    // Stays negative for whatever cannot be read, which ends as "later" below, as does a wait of
    // 0.
    juce::int64 seconds = -1;
    if (value.isNotEmpty() && value.containsOnly ("0123456789"))
    {
        // More digits than any sensible wait would overflow the number.
        seconds = value.length() <= 9 ? value.getLargeIntValue() : -1;
    }
    else if (value.isNotEmpty())
    {
        try
        {
            const auto date = utility::datetime::from_string (value.toStdString(),
                                                              utility::datetime::RFC_1123);
            // The library counts 100 ns ticks from 1601; Unix time starts 11644473600 s later.
            if (date.is_initialized())
                seconds = (juce::int64) (date.to_interval() / 10000000) - 11644473600LL
                          - now.toMilliseconds() / 1000;
        }
        catch (const std::exception&)
        {
        }
    }

    if (seconds <= 0)
        return "later";
    if (seconds < 120)
        return "in " + juce::String (seconds) + (seconds == 1 ? " second" : " seconds");
    // Minutes and hours are rounded up so that the wait is not understated: 121 seconds give "in 3
    // minutes", 7200 give 120 minutes and so "in 2 hours", 7201 give "in 3 hours". Each unit
    // starts at 2, so neither needs a singular form.
    const auto minutes = (seconds + 59) / 60;
    if (minutes < 120)
        return "in " + juce::String (minutes) + " minutes";
    return "in " + juce::String ((minutes + 59) / 60) + " hours";
}

bool isTimeout (const std::exception& exception)
{
    // The library reports a request or body that outlived the client's time-out with the
    // system's time-out error, whatever text it gives.
    const auto* httpError = dynamic_cast<const web::http::http_exception*> (&exception);
    // Only the number is compared, not the error category; an exception that is not an
    // http_exception is no time-out here.
    return httpError != nullptr && httpError->error_code().value() == ETIMEDOUT;
}
} // namespace CpprestHelpers
