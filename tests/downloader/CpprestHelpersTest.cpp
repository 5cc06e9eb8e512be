#include "downloader/webclient/CpprestHelpers.h"
#include "downloader/webclient/ApiException.h"
#include "downloader/webclient/DefaultApi.h"
#include "tests/downloader/WebClientFixture.h"

#include <cpprest/containerstream.h>
#include <gtest/gtest.h>

using CpprestHelpers::ApiError;
using CpprestHelpers::StatusTexts;
using org::openapitools::client::api::ApiException;

namespace
{
// The stream holds its own copy of the text, so it stays readable while the exception that shares
// it travels to the handler.
std::shared_ptr<std::istream> textStream (const std::string& text)
{
    return std::make_shared<std::stringstream> (text);
}

const juce::String apiExceptionType = "org::openapitools::client::api::ApiException";

TEST (ApiErrorMessages, ExceptionsBecomeUserAndLogTexts)
{
    // raise throws the failure instead of storing it, because a stored std::exception value would
    // lose the derived type that the log text names in brackets.
    struct Case
    {
        const char* name;
        std::function<void()> raise;
        StatusTexts texts;
        juce::String user;
        juce::String technical;
        int status;
        juce::String reason;
    };
    const Case cases[] = {
        { "service message under meta",
          []
          {
              // The padded service message is trimmed for the log, while the user gets the table's
              // text for 401. The reason stays the exception's own message.
              throw ApiException (401, "error calling listProducts: Unauthorized",
                                  textStream (R"({"meta":{"message":"  Customer unknown \n"}})"));
          },
          { { 401, "Customer not found." } },
          "Customer not found.",
          "Customer unknown (status code: 401) [" + apiExceptionType + "]",
          401,
          "error calling listProducts: Unauthorized" },
        { "escaped surrogate pairs become their characters, a lone half U+FFFD",
          []
          {
              // The raw string passes the escapes to the JSON parser untouched: the pair d83d/de00
              // becomes U+1F600 (f0 9f 98 80 in UTF-8), and the single d83d becomes ef bf bd.
              // Without a table the service's message is also the user text.
              throw ApiException (400, "error calling login: Bad Request",
                                  textStream (R"({"meta":{"message":"Gr\u00fc\u00dfe \ud83d\ude00, \ud83d!"}})"));
          },
          {},
          juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80, \xef\xbf\xbd!"),
          juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80, \xef\xbf\xbd! (status code: 400) [")
              + apiExceptionType + "]",
          400,
          "error calling login: Bad Request" },
        { "body that is not JSON",
          []
          {
              throw ApiException (500, "error calling listProducts: Boom", textStream ("<html>"));
          },
          {},
          "error calling listProducts: Boom",
          "error calling listProducts: Boom (status code: 500) [" + apiExceptionType + "]",
          500,
          "error calling listProducts: Boom" },
        { "no content stream, fallback text",
          []
          {
              throw ApiException (503, "x");
          },
          { { 0, "Internal server error ({statusCode})" } },
          "Internal server error (503)",
          "x (status code: 503) [" + apiExceptionType + "]",
          503,
          "x" },
        { "malformed reply, no texts",
          []
          {
              // The first argument ends up in the log, the second with the user. No HTTP reply is
              // involved, so the status is 0 and the reason empty.
              throw ApiError ("no UserProductsResponse", "Internal error (P01)");
          },
          {},
          "Internal error (P01)",
          "no UserProductsResponse (status code: 0) [CpprestHelpers::ApiError]",
          0,
          "" },
        { "status text replaces the error's own",
          []
          {
              throw ApiError ("no Credentials", "Internal error (L02)");
          },
          { { 0, "Fallback {statusCode}" } },
          "Fallback 0",
          "no Credentials (status code: 0) [CpprestHelpers::ApiError]",
          0,
          "" },
        { "transport failure",
          []
          {
              // The error code 111 takes the place of a status. The table has neither 111 nor key
              // 0, so the trimmed exception text reaches the user.
              throw web::http::http_exception (111, std::string ("  Connection refused  "));
          },
          { { 401, "Customer not found." } },
          "Connection refused",
          "Connection refused (status code: 111) [web::http::http_exception]",
          111,
          "Connection refused" },
        { "foreign exception",
          []
          {
              throw std::runtime_error ("  boom\n");
          },
          {},
          "boom",
          "boom (status code: 0) [std::runtime_error]",
          0,
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        try
        {
            // A new row's raise has to throw, since the expectations run only in the handler.
            c.raise();
        }
        catch (const std::exception& error)
        {
            const auto message = CpprestHelpers::parseApiErrorMessage (error, c.texts);
            EXPECT_EQ (message.userMessage, c.user);
            EXPECT_EQ (message.technicalMessage, c.technical);
            EXPECT_EQ (message.statusCode, c.status);
            EXPECT_EQ (message.reasonPhrase, c.reason);
        }
    }
}

TEST (ApiErrorMessages, RetryAfterIsToldInWordsFromSecondsOrADate)
{
    // A whole second of the library's clock, so that a date it writes is exactly so far away.
    const auto ticksPerSecond = (utility::datetime::interval_type) 10000000;
    // The interval counts ticks of 100 ns; the integer division drops the fraction, which an RFC
    // 1123 date could not carry.
    const auto second = utility::datetime::utc_now().to_interval() / ticksPerSecond;
    // The library counts from 1601, juce::Time from 1970 (11644473600 seconds later) and in
    // milliseconds.
    const juce::Time now ((juce::int64) (second - 11644473600ull) * 1000);
    const auto dateIn = [&] (long long seconds)
    {
        // A negative count wraps in the unsigned interval type and the addition wraps back, so
        // dateIn (-30) lies 30 seconds before now.
        const auto at = (second + (utility::datetime::interval_type) seconds) * ticksPerSecond;
        return juce::String (
            utility::datetime::from_interval (at).to_string (utility::datetime::RFC_1123));
    };

    // Below 120 seconds the wait is told in seconds, below 7200 in minutes rounded up, from there
    // in hours: 121 s is just over 2 minutes and gives 3, 7140 s gives 119. Zero, negative, past,
    // unparsable and overflowing values give "later".
    const struct
    {
        juce::String retryAfter;
        juce::String words;
    } cases[] = {
        {"", "later"},
        {"soon", "later"},
        {"0", "later"},
        {"-5", "later"},
        {"1", "in 1 second"},
        {" 45 ", "in 45 seconds"},
        {"119", "in 119 seconds"},
        {"120", "in 2 minutes"},
        {"121", "in 3 minutes"},
        {"7140", "in 119 minutes"},
        {"7200", "in 2 hours"},
        {"99999999999999999999", "later"},
        {dateIn (90), "in 90 seconds"},
        {dateIn (3600), "in 60 minutes"},
        {dateIn (-30), "later"},
        {"Tue, 32 Foo 2026 25:61:00 GMT", "later"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (CpprestHelpers::describeRetryAfter (c.retryAfter, now), c.words) << c.retryAfter;
}

TEST (ApiErrorMessages, FinishingFillsInTheStatusEvenWhenNegative)
{
    CpprestHelpers::ApiErrorMessage message;
    // -5 has no entry, so key 0 applies and both placeholders are replaced. With exceptionType
    // left empty, no bracketed name follows the status.
    message.statusCode = -5;
    message.technicalMessage = "\t t \n";
    CpprestHelpers::finishApiErrorMessage (message, { { 0, "{statusCode} and {statusCode}" } });
    EXPECT_EQ (message.userMessage, "-5 and -5");
    EXPECT_EQ (message.technicalMessage, "t (status code: -5)");

    CpprestHelpers::ApiErrorMessage plain;
    plain.technicalMessage = "  only text ";
    // With no table and no user text set, the trimmed technical text is used, without the status
    // suffix.
    CpprestHelpers::finishApiErrorMessage (plain, {});
    EXPECT_EQ (plain.userMessage, "only text");
}

TEST (ApiErrorMessages, AResponseGivesItsBodyAsTheLogText)
{
    web::http::http_response response (500);
    response.set_reason_phrase ("Internal Server Error");
    // A body that is not JSON is trimmed and becomes the log text, while the reason phrase is kept
    // apart.
    response.set_body (std::string ("  database down \n"), "text/html");
    const auto message = CpprestHelpers::parseApiErrorMessage (
        response, { { 0, "Internal server error ({statusCode})" }, { 404, "Not here." } });
    EXPECT_EQ (message.userMessage, "Internal server error (500)");
    EXPECT_EQ (message.technicalMessage, "database down (status code: 500)");
    EXPECT_EQ (message.reasonPhrase, "Internal Server Error");
    EXPECT_EQ (message.exceptionType, "");
}

class ApiErrorMessagesFromTheService : public kestrova::test::WebClientFixture
{
};

TEST_F (ApiErrorMessagesFromTheService, AProductListWithoutCredentialsBecomesCustomerNotFound)
{
    org::openapitools::client::api::DefaultApi api (client);
    try
    {
        api.listProducts().get();
        FAIL() << "no failure";
    }
    catch (const std::exception& error)
    {
        const auto message =
            CpprestHelpers::parseApiErrorMessage (error, { { 401, "Customer not found." } });
        EXPECT_EQ (message.userMessage, "Customer not found.");
        EXPECT_EQ (message.statusCode, 401);
        // The service's message has no full stop and the table's text has one, so the expectations
        // show which source each text came from.
        EXPECT_EQ (message.technicalMessage,
                   "Customer not found (status code: 401) [" + apiExceptionType + "]");
    }
}

TEST_F (ApiErrorMessagesFromTheService, ABodyDirectedIntoAStreamCannotBeReadBack)
{
    web::http::client::http_client http (web::uri (server->getBaseUrl()),
                                         configuration->getHttpConfig());
    web::http::http_request request (web::http::methods::GET);
    request.set_request_uri (web::uri ("/rest/no/such/endpoint"));
    concurrency::streams::container_buffer<std::string> sink;
    // The library now writes the body into sink, leaving nothing to extract from the response, so
    // the log text has to do without it.
    request.set_response_stream (concurrency::streams::ostream (sink));

    auto response = http.request (request).get();
    // The response can be ready once the headers are in; sink is complete only after
    // content_ready.
    response.content_ready().wait();
    const auto message = CpprestHelpers::parseApiErrorMessage (
        response, { { 0, "Internal server error ({statusCode})" },
                    { 404, "The serial or soundbank could not be found." } });
    EXPECT_EQ (message.userMessage, "The serial or soundbank could not be found.");
    EXPECT_EQ (message.technicalMessage, "Internal server error (status code: 404)");
    EXPECT_NE (sink.collection().find ("No such endpoint"), std::string::npos);
}
} // namespace

namespace
{
TEST (ApiErrorMessages, TheCallersStatusTableChoosesTheUserText)
{
    const StatusTexts downloadTexts {
        { 0, "Internal server error ({statusCode})" },
        { 401, "Customer not found." },
        { 404, "The serial or soundbank could not be found." },
        { 423, "The soundbank cannot be downloaded." },
    };
    const std::pair<int, juce::String> cases[] = {
        { 401, "Customer not found." },
        { 404, "The serial or soundbank could not be found." },
        { 423, "The soundbank cannot be downloaded." },
        { 410, "Internal server error (410)" },
        { 500, "Internal server error (500)" },
    };

    for (const auto& [status, user] : cases)
    {
        SCOPED_TRACE (status);
        web::http::http_response response (static_cast<web::http::status_code> (status));
        // JSON without meta.message: the whole body becomes the log text, and the user text
        // depends on the table alone.
        response.set_body (std::string ("{\"meta\":{}}"), "application/json");
        const auto message = CpprestHelpers::parseApiErrorMessage (response, downloadTexts);
        EXPECT_EQ (message.userMessage, user);
        EXPECT_EQ (message.statusCode, status);
        EXPECT_EQ (message.technicalMessage,
                   "{\"meta\":{}} (status code: " + juce::String (status) + ")");
    }
}
} // namespace
