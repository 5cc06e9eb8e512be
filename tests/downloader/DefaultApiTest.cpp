#include "downloader/webclient/DefaultApi.h"
#include "downloader/webclient/ApiException.h"
#include "downloader/webclient/RefusedReply.h"
#include "tests/downloader/WebClientFixture.h"

#include <gtest/gtest.h>

#include <thread>

using kestrova::standin::RecordedRequest;
using kestrova::standin::ScriptedReply;
using kestrova::standin::StandInService;
using org::openapitools::client::api::ApiException;
using org::openapitools::client::api::DefaultApi;

namespace
{
class DefaultApiTest : public kestrova::test::WebClientFixture
{
protected:
    RecordedRequest onlyRequest() const
    {
        const auto requests = server->getRequests();
        EXPECT_EQ (requests.size(), 1u);
        return requests.empty() ? RecordedRequest() : requests.front();
    }

    // Reads the stream to its end, so a second call for the same error would find it used up. The
    // marker for a null stream keeps a missing body distinct from an empty one.
    static std::string readContent (const ApiException& error)
    {
        auto stream = error.getContent();
        if (stream == nullptr)
            return "<no content>";
        return std::string (std::istreambuf_iterator<char> (*stream),
                            std::istreambuf_iterator<char>());
    }
};

TEST_F (DefaultApiTest, TokenRequestSendsEveryTrickyPasswordSoThatTheServiceDecodesItExactly)
{
    // These hold the characters that have a meaning in form encoding. Sent without escaping its
    // percent signs, "%41%2" would start with a decoded "A", and "p+q" would arrive with a space.
    // The last literal is split because a hex escape takes in every hex digit that follows: "\xaf"
    // directly before "c" would be read as one longer escape.
    const char* const passwords[] = {
        "plain",
        "two words and  double space",
        "a&b=c",
        "p+q",
        "100%",
        "%41%2",
        "semi;colon?#/",
        "x=y&z=w+%2B",
        "\xc3\xbc"
        "n\xc3\xaf"
        "c\xc3\xb8"
        "d\xc3\xa9 \xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c",
    };

    // Both keys are stored so that the header checks below prove something: the token request must
    // leave them out even when they are available.
    configuration->setApiKey ("M-Api-Key", "stored-key");
    configuration->setApiKey ("M-Api-Token", "stored-token");
    DefaultApi api (client);

    size_t expectedRequests = 0;
    for (const char* password : passwords)
    {
        SCOPED_TRACE (password);
        StandInService::Account account;
        account.email = "first+tag@example.com";
        account.password = password;
        // The service now expects exactly this password, so a reply with credentials shows that it
        // decoded the same bytes.
        service->setAccount (account);

        const auto reply = api.quellonV1TokensPost (account.email, password, "sonivo-downloader",
                                                    "client-20261213-120000")
                               .get();
        ASSERT_EQ (reply->getData().size(), 1u) << "the service refused the decoded password";
        EXPECT_EQ (reply->getData()[0]->getApiKey(), account.apiKey);
        EXPECT_EQ (reply->getData()[0]->getToken(), account.apiToken);

        const auto requests = server->getRequests();
        // The recording grows over the whole loop. Comparing with the running count shows that the
        // call sent one request, and makes back() the one of this row.
        ASSERT_EQ (requests.size(), ++expectedRequests);
        const auto& request = requests.back();
        EXPECT_EQ (request.method, "POST");
        EXPECT_EQ (request.target, "/rest/quellon/v1/tokens");
        EXPECT_EQ (request.findHeader ("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ (request.findHeader ("Accept"), "application/json");
        // The header is expected to be present with an empty value; a missing one would be an
        // empty optional and compare unequal.
        EXPECT_EQ (request.findHeader ("User-Agent"), "");
        EXPECT_FALSE (request.findHeader ("M-Api-Key").has_value());
        EXPECT_FALSE (request.findHeader ("M-Api-Token").has_value());

        // The comparison is ordered: the fields are expected by name, client_id first, and not in
        // the order of the call's arguments.
        const std::vector<std::pair<std::string, std::string>> expectedForm{
            { "client_id", "client-20261213-120000" },
            { "email", account.email },
            { "origin", "sonivo-downloader" },
            { "password", password },
        };
        EXPECT_EQ (StandInService::decodeForm (request.body), expectedForm);
        // Looks at the body before decoding, where a space must appear only in encoded form.
        EXPECT_EQ (request.body.find (' '), std::string::npos) << request.body;
    }
}

TEST_F (DefaultApiTest, ProductListSendsOnlyTheKeyHeadersThatAreStored)
{
    struct Case
    {
        const char* name;
        std::string key;
        std::string token;
    };
    // The rows cover the four combinations of stored and empty keys. An empty string counts as not
    // stored.
    const Case cases[] = {
        { "none", "", "" },
        { "key only", "k", "" },
        { "token only", "", "t" },
        { "both", "k", "t" },
    };

    size_t expectedRequests = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both keys are written for each row, because the configuration still holds those of the
        // row before.
        configuration->setApiKey ("M-Api-Key", c.key);
        configuration->setApiKey ("M-Api-Token", c.token);
        DefaultApi api (client);
        // The row with both keys fails too, since "k" and "t" are not the account's credentials.
        // The request is recorded all the same.
        EXPECT_THROW (api.listProducts().get(), ApiException); // the service wants both

        const auto requests = server->getRequests();
        ASSERT_EQ (requests.size(), ++expectedRequests);
        const auto& request = requests.back();
        EXPECT_EQ (request.method, "GET");
        EXPECT_EQ (request.target, "/rest/downloader/1.0/products");
        EXPECT_EQ (request.findHeader ("Accept"), "application/json");
        // std::nullopt demands that the header is absent; one sent with an empty value would fail
        // here.
        EXPECT_EQ (request.findHeader ("M-Api-Key"),
                   c.key.empty() ? std::nullopt : std::optional (c.key));
        EXPECT_EQ (request.findHeader ("M-Api-Token"),
                   c.token.empty() ? std::nullopt : std::optional (c.token));
        EXPECT_FALSE (request.findHeader ("Content-Type").has_value());
        EXPECT_TRUE (request.body.empty());
    }
}

TEST_F (DefaultApiTest, LoginThenProductListKeepsIdsAbove2Pow53Exactly)
{
    service->setProductsJson (R"({"meta":{"count":1,"status":200},"data":[{
        "product_id": 9007199254740993, "product_name": "Grand \u00e9tude",
        "serial_registration_id": 9223372036854775807,
        "soundbanks": [{"id": 9007199254740995, "name": " Drums ", "size_mb": 120}],
        "soundbank_properties": [" Drums "]}]})");

    const auto account = service->getAccount();
    DefaultApi login (client);
    const auto credentials =
        login.quellonV1TokensPost (account.email, account.password, "o", "c").get();
    ASSERT_EQ (credentials->getData().size(), 1u);
    // The list is refused without both keys, so they have to be stored before the second call.
    configuration->setApiKey ("M-Api-Key", credentials->getData()[0]->getApiKey());
    configuration->setApiKey ("M-Api-Token", credentials->getData()[0]->getToken());

    DefaultApi api (client);
    const auto products = api.listProducts().get();
    ASSERT_EQ (products->getData().size(), 1u);
    const auto& product = *products->getData()[0];
    EXPECT_EQ (product.getProductId(), 9007199254740993LL);
    EXPECT_EQ (product.getSerialRegistrationId(), 9223372036854775807LL);
    EXPECT_EQ (product.getProductName(), "Grand \xc3\xa9tude");
    ASSERT_EQ (products->getData()[0]->getSoundbanks().size(), 1u);
    EXPECT_EQ (products->getData()[0]->getSoundbanks()[0]->getId(), 9007199254740995LL);
    // The spaces around the name are part of the data and must survive.
    EXPECT_EQ (products->getData()[0]->getSoundbanks()[0]->getName(), " Drums ");
    EXPECT_EQ (products->getData()[0]->getSoundbanks()[0]->getSizeMb(), 120);
}

// The way a call ends: with a model, or in one of the handlers of the table test below.
enum class Outcome
{
    model,
    apiException,
    jsonException,
    httpException,
    refused, // a body that its model refuses
};

// One scripted reply and its expected end. code and message are compared only for apiException,
// modelJson only for model; the other outcomes leave them at their defaults.
struct ReplyCase
{
    const char* name;
    bool tokenRequest;
    ScriptedReply reply;
    Outcome outcome;
    int code = 0;
    std::string message = {};
    std::string modelJson = {};
};

// Passing std::nullopt as the type scripts a reply without a Content-Type header.
ScriptedReply reply (int status, std::string reason, std::optional<std::string> type,
                     std::string body)
{
    ScriptedReply r;
    r.status = status;
    r.reason = std::move (reason);
    r.contentType = std::move (type);
    r.body = std::move (body);
    return r;
}

TEST_F (DefaultApiTest, RepliesAreCheckedForStatusContentTypeAndJson)
{
    const std::string json = "application/json";
    const std::string errorBody = R"({"meta":{"message":"nope"}})";
    // The status is judged first, then the content type, then the body. A wrong type on a 200
    // reply is reported with code 500, and the comparison is case-sensitive. "application/json+x"
    // gets past the client's own check and fails in the library. A missing type also gets past it,
    // but ends as a JSON error although the body is valid. The large id is 2^64 + 11: cut to 64
    // bits it would pass as 11, so it has to be refused.
    const ReplyCase cases[] = {
        { "token 401", true, reply (401, "Unauthorized", json, errorBody), Outcome::apiException,
          401, "error calling quellonV1TokensPost: Unauthorized" },
        { "empty reason phrase", true, reply (401, "", json, errorBody), Outcome::apiException, 401,
          "error calling quellonV1TokensPost: " },
        { "list 500 with html", false,
          reply (500, "Internal Server Error", "text/html", "<b>x</b>"), Outcome::apiException, 500,
          "error calling listProducts: Internal Server Error" },
        { "list 404 without content type", false, reply (404, "Not Found", std::nullopt, "gone"),
          Outcome::apiException, 404, "error calling listProducts: Not Found" },
        { "html success", false, reply (200, "OK", "text/html; charset=utf-8", "<html/>"),
          Outcome::apiException, 500,
          "error calling listProducts: unexpected response type: text/html; charset=utf-8" },
        { "token html success", true, reply (200, "OK", "text/html", "<html/>"),
          Outcome::apiException, 500,
          "error calling quellonV1TokensPost: unexpected response type: text/html" },
        { "capitalised json type", false, reply (200, "OK", "Application/JSON", "{}"),
          Outcome::apiException, 500,
          "error calling listProducts: unexpected response type: Application/JSON" },
        { "charset parameter",
          false,
          reply (200, "OK", "application/json; charset=utf-8", R"({"data":[{"product_id":5}]})"),
          Outcome::model,
          0,
          {},
          R"({"data":[{"product_id":5}]})" },
        { "json type that the library will not read as text", false,
          reply (200, "OK", "application/json+x", R"({"meta":{"count":2}})"),
          Outcome::httpException },
        { "no content type", false, reply (200, "OK", std::nullopt, R"({"data":[]})"),
          Outcome::jsonException },
        { "empty json body", false, reply (200, "OK", json, ""), Outcome::jsonException },
        { "empty 204", false, reply (204, "No Content", json, ""), Outcome::jsonException },
        { "malformed json", true, reply (200, "OK", json, "{\"data\":["), Outcome::jsonException },
        // A body that is no object is no answer of either call.
        { "empty array", false, reply (200, "OK", json, "[]"), Outcome::refused },
        { "bare number", true, reply (200, "OK", json, "42"), Outcome::refused },
        { "data of the wrong shape", false, reply (200, "OK", json, R"({"data":{"product_id":1}})"),
          Outcome::refused },
        { "an id past 64 bits", false,
          reply (200, "OK", json, R"({"data":[{"product_id":18446744073709551627}]})"),
          Outcome::refused },
        { "id as a string", false, reply (200, "OK", json, R"({"data":[{"product_id":"12"}]})"),
          Outcome::jsonException },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path =
            c.tokenRequest ? "/rest/quellon/v1/tokens" : "/rest/downloader/1.0/products";
        // The script must match the method and path of the call that follows, and be set before
        // it.
        server->scriptOnce (c.tokenRequest ? "POST" : "GET", path, c.reply);

        DefaultApi api (client);
        try
        {
            // Both calls are reduced to JSON, so that one variable can hold either model.
            const auto model = c.tokenRequest
                                   ? api.quellonV1TokensPost ("e", "p", "o", "c").get()->toJson()
                                   : api.listProducts().get()->toJson();
            ASSERT_EQ (c.outcome, Outcome::model) << "no failure for " << model.serialize();
            // Comparing parsed values keeps the whitespace of the text out of the result.
            EXPECT_EQ (model, web::json::value::parse (c.modelJson));
        }
        catch (const ApiException& error)
        {
            // ApiException derives from http_exception, so its handler has to come first;
            // otherwise the general one would take these cases.
            ASSERT_EQ (c.outcome, Outcome::apiException) << error.what();
            EXPECT_EQ (error.error_code().value(), c.code);
            EXPECT_EQ (std::string (error.what()), c.message);
            // The body stays readable through the exception, also when a 200 reply was rejected
            // for its type.
            EXPECT_EQ (readContent (error), c.reply.body);
        }
        catch (const web::http::http_exception& error)
        {
            EXPECT_EQ (c.outcome, Outcome::httpException) << error.what();
        }
        catch (const web::json::json_exception& error)
        {
            EXPECT_EQ (c.outcome, Outcome::jsonException) << error.what();
        }
        catch (const RefusedReply& error)
        {
            EXPECT_EQ (c.outcome, Outcome::refused) << error.what();
            EXPECT_EQ (error.reason, RefusedReply::Reason::unreadable);
        }
    }
}

TEST_F (DefaultApiTest, TransportFailuresArriveAsHttpExceptions)
{
    // A server whose certificate comes from a CA the client does not trust.
    kestrova::standin::StandInServer untrusted;
    kestrova::standin::StandInService untrustedService (untrusted);

    // A port that nothing listens on any more.
    auto closedPort = std::make_unique<kestrova::standin::StandInServer>();
    // The address has to be copied before the reset destroys the server.
    const auto closedUrl = closedPort->getBaseUrl();
    closedPort.reset();

    ScriptedReply drop;
    drop.dropConnection = true;
    ScriptedReply late = reply (200, "OK", "application/json", "{}");
    // Three seconds exceed the 1-second limit of the time-out row, so the client gives up first.
    late.delay = std::chrono::milliseconds (3000);

    // Rows without a script never reach the fixture's server. An empty expectedText accepts any
    // message, because find ("") succeeds at position 0.
    struct Case
    {
        const char* name;
        std::string baseUrl;
        std::optional<ScriptedReply> script;
        int timeoutSeconds;
        std::string expectedText;
    };
    const Case cases[] = {
        { "untrusted certificate", untrusted.getBaseUrl() + "/rest", std::nullopt, 10,
          "handshake" },
        { "connection refused", closedUrl + "/rest", std::nullopt, 10, "" },
        { "connection dropped", server->getBaseUrl() + "/rest", drop, 10, "" },
        { "time-out", server->getBaseUrl() + "/rest", late, 1, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.script)
            server->scriptOnce ("GET", "/rest/downloader/1.0/products", *c.script);

        // Each row gets its own configuration, as base URL and time-out differ. It trusts the
        // fixture's CA, so the dropped and late rows get past the handshake.
        auto config = makeConfiguration (c.baseUrl, caFile);
        config->getHttpConfig().set_timeout (std::chrono::seconds (c.timeoutSeconds));
        // With certificate checks off, the first row would connect and prove nothing.
        ASSERT_TRUE (config->getHttpConfig().validate_certificates());
        DefaultApi api (std::make_shared<org::openapitools::client::api::ApiClient> (config));

        try
        {
            api.listProducts().get();
            // Unlike FAIL(), this does not return from the test, so the remaining rows still run.
            ADD_FAILURE() << "no failure";
        }
        catch (const ApiException& error)
        {
            // An ApiException would mean that an HTTP reply was received and judged, which none of
            // these rows should allow.
            ADD_FAILURE() << "an HTTP status where a transport failure was expected: "
                          << error.what();
        }
        catch (const web::http::http_exception& error)
        {
            EXPECT_NE (std::string (error.what()), "");
            EXPECT_NE (std::string (error.what()).find (c.expectedText), std::string::npos)
                << error.what();
        }
    }
    // The handshake must fail before anything is sent, so the API keys cannot reach a server that
    // was not verified.
    EXPECT_EQ (untrusted.getRequestCount(), 0u) << "a request passed an untrusted certificate";
}
} // namespace
