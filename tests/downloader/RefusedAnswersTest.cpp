#include "downloader/webclient/ApiConfiguration.h"
#include "downloader/webclient/RedirectRules.h"
#include "tests/downloader/ApiFacadeFixture.h"

#include <gtest/gtest.h>

using kestrova::standin::RecordedRequest;
using kestrova::standin::ScriptedReply;
using kestrova::standin::StandInServer;
using kestrova::standin::StandInService;

namespace
{
const char* const productsPath = "/rest/downloader/1.0/products";
const char* const tokensPath = "/rest/quellon/v1/tokens";

// The location goes into the header unchanged, so callers can pass a full address, one without a
// scheme, an absolute path or a relative path. The body is HTML, so it cannot pass for a product
// list.
ScriptedReply redirectTo (int status, const std::string& location)
{
    ScriptedReply reply;
    reply.status = status;
    reply.reason = "Moved";
    reply.contentType = "text/html";
    reply.body = "<a href=\"x\">moved</a>";
    reply.extraHeaders = {{"Location", location}};
    return reply;
}

/** The facade over the stand-in, a second server of another origin that the same clients
    trust, and stored keys. */
class RefusedAnswers : public kestrova::test::ApiFacadeTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first: the next line already needs its server, and the keys
        // are stored through its api.
        ApiFacadeTest::SetUp();
        // With certificates of its own, the second server could stay unreached because of a failed
        // TLS handshake, and its request count of zero would prove nothing about redirects.
        elsewhere = std::make_unique<StandInServer> (server->shareCertificates());
        // The answer is a valid empty list, so a listing that did follow a redirect here would end
        // without an error text and fail the comparison in the test.
        elsewhere->addRoute ("GET", "/",
                             [] (const RecordedRequest&)
                             {
                                 ScriptedReply reply;
                                 reply.body = R"({"meta":{"count":0},"data":[]})";
                                 return reply;
                             });
        api->setApiKeys ({"key-1", "token-1"});
    }

    // Tears down in the reverse order of SetUp: the second server goes before the fixture that
    // holds the first one.
    void TearDown() override
    {
        elsewhere.reset();
        ApiFacadeTest::TearDown();
    }

    void setTimeout (std::chrono::seconds timeout)
    {
        // This is a copy of the configuration, so the new timeout counts only once the copy is
        // handed back through setHttpConfig.
        auto httpConfig = api->getConfiguration()->getHttpConfig();
        httpConfig.set_timeout (timeout);
        api->getConfiguration()->setHttpConfig (httpConfig);
    }

    std::unique_ptr<StandInServer> elsewhere;
};

// An origin is scheme, host and port together, and a difference in one of them is enough for a
// refusal. The user gets one fixed text, while the log names the refused target.
TEST_F (RefusedAnswers, ARedirectToAnotherOriginIsRefusedAndReceivesNothing)
{
    const auto other = elsewhere->getBaseUrl();
    const auto port = std::to_string (server->getPort());
    // The first five cases vary the status, the last three the part of the origin that differs.
    // The address without a scheme takes over that of the request, so it differs by its port. The
    // last two lead back to the first server, so their refusal shows in the text and the log and
    // not in the request count of the second server.
    const struct
    {
        const char* name;
        ScriptedReply reply;
    } cases[] = {
        {"301", redirectTo (301, other + "/rest/downloader/1.0/products")},
        {"302", redirectTo (302, other + "/list")},
        {"303", redirectTo (303, other + "/list")},
        {"307", redirectTo (307, other + "/list")},
        {"308", redirectTo (308, other + "/list")},
        {"without a scheme",
         redirectTo (302, "//127.0.0.1:" + std::to_string (elsewhere->getPort()) + "/list")},
        {"the same port under another host name",
         redirectTo (302, "https://localhost:" + port + productsPath)},
        {"the same host and port over plain http",
         redirectTo (302, "http://127.0.0.1:" + port + productsPath)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->scriptOnce ("GET", productsPath, c.reply);
        auto outcome = startListing();
        drainWithLogout();
        api->setApiKeys ({"key-1", "token-1"});

        EXPECT_EQ (outcome->calls, 1);
        EXPECT_TRUE (outcome->products.empty());
        EXPECT_EQ (outcome->text, "The server redirected the request to another address (P04)");
        const auto errors = log->linesStartingWith ("[Api] Error listing products: ");
        // This must stop the test on an empty list, because the index size() - 1 below would then
        // be -1.
        ASSERT_FALSE (errors.isEmpty());
        // The log keeps the lines of earlier cases, so the last one belongs to this case.
        EXPECT_TRUE (errors[errors.size() - 1].startsWith (
            "[Api] Error listing products: redirect to another origin refused: http"))
            << errors[errors.size() - 1];
    }

    // The login's password and the product list's keys went nowhere else.
    server->scriptOnce ("POST", tokensPath, redirectTo (307, other + "/tokens"));
    // A 307 asks the client to repeat the POST with its body, so following it would send the
    // password to the other server.
    auto login = startLogin ("user@example.com", "secret");
    drainWithLogout();
    EXPECT_EQ (login->result, Api::LoginResult::failed);
    EXPECT_EQ (login->text, "The server redirected the request to another address (L06)");
    // The second server has counted since SetUp, so this one check covers the listings of the loop
    // and the login together.
    EXPECT_EQ (elsewhere->getRequestCount(), 0u);
}

TEST_F (RefusedAnswers, ARedirectWithinTheServiceIsFollowedWithItsKeysUpToALimit)
{
    // The relative target replaces the last segment of the request path:
    // /rest/downloader/1.0/products becomes /rest/downloader/1.0/moved/products.
    server->scriptOnce ("GET", productsPath, redirectTo (307, "moved/products"));
    // The route is registered as a prefix and answers the longer path that the redirect leads to.
    server->addRoute ("GET", "/rest/downloader/1.0/moved/",
                      [] (const RecordedRequest&)
                      {
                          ScriptedReply reply;
                          reply.body =
                              R"({"data":[{"product_id":4,"serial_registration_id":7,"product_name":"Moved"}]})";
                          return reply;
                      });
    auto moved = startListing();
    drainWithLogout();
    api->setApiKeys ({"key-1", "token-1"});
    ASSERT_EQ (moved->products.size(), 1u);
    EXPECT_EQ (moved->products[0].productName, "Moved");
    // The redirected request comes after the original one, so the last recorded request is the one
    // whose keys matter here.
    const auto followed = server->getRequests().back();
    EXPECT_EQ (followed.getPath(), "/rest/downloader/1.0/moved/products");
    EXPECT_EQ (followed.findHeader ("M-Api-Key"), "key-1");
    EXPECT_EQ (followed.findHeader ("M-Api-Token"), "token-1");

    // A redirect that leads back to itself is followed as often as the library would.
    server->addRoute ("GET", "/rest/loop",
                      [] (const RecordedRequest&) { return redirectTo (302, "/rest/loop"); });
    server->scriptOnce ("GET", productsPath, redirectTo (302, "/rest/loop"));
    // The count already holds the requests of the first listing, so only the difference belongs to
    // the loop.
    const auto before = server->getRequestCount();
    auto loop = startListing();
    drainWithLogout();
    EXPECT_EQ (loop->text, "The server redirected the request too many times (P07)");
    // The first request is no redirect, hence the one more: with the 8 redirects that the log
    // names, the server sees 9 requests.
    EXPECT_EQ (server->getRequestCount() - before, (size_t) RedirectRules::maxHops + 1);
    EXPECT_TRUE (log->mentions ("more than 8 redirects"));
}

TEST_F (RefusedAnswers, AnAnswerBeyondTheSizeBoundIsRefusedWithoutBeingReadWhole)
{
    using org::openapitools::client::api::ApiConfiguration;
    // The default has to be read before the test lowers the bound below.
    EXPECT_EQ (api->getConfiguration()->getMaxDocumentSize(), (size_t) 16 * 1024 * 1024);
    // A smaller bound keeps the documents of the test small: under ThreadSanitizer every
    // kilobyte of a body through the HTTP library costs time.
    const size_t bound = 64 * 1024;
    api->getConfiguration()->setMaxDocumentSize (bound);

    // Valid JSON of exactly the bound: the list holds nothing, the padding is not a field.
    const std::string head = R"({"meta":{"count":0},"data":[],"pad":")";
    // The two bytes taken off are the closing quote and brace. The head has 37 bytes, so the
    // padding is 65536 - 37 - 2 = 65497 characters.
    const auto atTheBound = head + std::string (bound - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ (atTheBound.size(), bound);

    ScriptedReply whole;
    whole.body = atTheBound;
    ScriptedReply oneMore = whole;
    // A space after the opening brace keeps the JSON valid, so the size of 65537 bytes is the only
    // thing left to refuse.
    oneMore.body.insert (1, " ");
    // Without a length the body is cut off by the bound while it arrives; more than the
    // sockets between the two hold is never all sent.
    ScriptedReply endless;
    endless.body = std::string (16 * 1024 * 1024, ' ');
    endless.omitContentLength = true;
    endless.chunkSize = 64 * 1024;

    const struct
    {
        const char* name;
        ScriptedReply reply;
        juce::String text;
    } cases[] = {
        {"at the bound", whole, ""},
        {"one byte more", oneMore, "The server's answer is larger than 64 KiB (P03)"},
        {"far beyond the bound without a length", endless,
         "The server's answer is larger than 64 KiB (P03)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The count before the request is also the zero-based index of the coming reply, which
        // waitForBodyBytesSent takes below.
        const auto replies = server->getRequestCount();
        server->scriptOnce ("GET", productsPath, c.reply);
        auto outcome = startListing();
        drainWithLogout();
        api->setApiKeys ({"key-1", "token-1"});
        EXPECT_EQ (outcome->text, c.text);
        EXPECT_TRUE (outcome->products.empty());
        // The stand-in stops sending once the client has dropped the connection.
        if (c.reply.omitContentLength)
        {
            // The wait has to run into its limit: success would mean that all 16 MiB were sent
            // although the client accepts 64 KiB.
            EXPECT_FALSE (server->waitForBodyBytesSent (replies, c.reply.body.size(),
                                                        std::chrono::milliseconds (1000)));
        }
    }
    EXPECT_TRUE (log->mentions ("answer larger than 65536 bytes refused"));
}

TEST_F (RefusedAnswers, AnAnswerThatItsModelRefusesIsAnErrorAndNothingOfItIsTaken)
{
    // Some numbers sit just past a limit. 18446744073709551627 is 2^64 + 11, so cut to 64 bits it
    // would pass for the id 11. 1e400 is beyond the largest double, about 1.8e308, and 2147483648
    // is one more than a signed 32-bit integer holds.
    const struct
    {
        const char* name;
        std::string productsJson;
    } cases[] = {
        {"a package id past 64 bits",
         R"({"data":[{"product_id":1,"soundbanks":[{"id":18446744073709551627,"name":"A"}]}]})"},
        {"a serial past the int64 range as a double",
         R"({"data":[{"product_id":1,"serial_registration_id":1e400}]})"},
        {"a negative infinite size", R"({"data":[{"soundbanks":[{"id":1,"size_mb":-1e400}]}]})"},
        {"a size past 32 bits", R"({"data":[{"soundbanks":[{"id":1,"size_mb":2147483648}]}]})"},
        {"a name that is a number", R"({"data":[{"product_id":1,"product_name":7}]})"},
        {"an id that is a text", R"({"data":[{"product_id":"12"}]})"},
        {"no JSON at all", "{\"data\":["},
        // Shapes that no product list has, and products without the ids that name them.
        {"products that are numbers", R"({"data":[1,2,3]})"},
        {"a product that is null", R"({"data":[null]})"},
        {"an array for the whole answer", R"([null])"},
        {"no list at all", R"({"meta":{"count":1}})"},
        {"a list that is an object", R"({"data":{"product_id":1,"serial_registration_id":7}})"},
        {"packages that are no objects",
         R"({"data":[{"product_id":1,"serial_registration_id":7,"soundbanks":[5,"x",null]}]})"},
        {"no product id", R"({"data":[{"serial_registration_id":7,"product_name":"A"}]})"},
        {"no serial registration id", R"({"data":[{"product_id":1,"product_name":"A"}]})"},
        {"a package without id",
         R"({"data":[{"product_id":1,"serial_registration_id":7,"soundbanks":[{"name":"A"}]}]})"},
        {"an id with a fraction", R"({"data":[{"product_id":11.9,"serial_registration_id":7}]})"},
        {"a package id with a fraction",
         R"({"data":[{"product_id":1,"serial_registration_id":7,"soundbanks":[{"id":3.5}]}]})"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service->setProductsJson (c.productsJson);
        auto outcome = startListing();
        drainWithLogout();
        api->setApiKeys ({"key-1", "token-1"});
        EXPECT_EQ (outcome->calls, 1);
        // One bad element refuses the whole answer, so no product may be handed out next to the
        // error.
        EXPECT_TRUE (outcome->products.empty());
        EXPECT_EQ (outcome->text, "The server's answer could not be read (P02)");
    }

    // A whole product whose id is written with a zero fraction is still taken.
    service->setProductsJson (
        R"({"data":[{"product_id":12.0,"serial_registration_id":7,"soundbanks":[{"id":3}]}]})");
    auto whole = startListing();
    drainWithLogout();
    api->setApiKeys ({"key-1", "token-1"});
    ASSERT_EQ (whole->products.size(), 1u);
    // The value decides and not the spelling: 12.0 is a whole number and gives 12, while 11.9
    // above is refused instead of being cut to 11.
    EXPECT_EQ (whole->products[0].productId, 12);

    // Login answers that issue no usable keys are no login.
    const char* loginAnswers[] = {
        R"({"data":[{"api_key":5,"token":"t"}]})",
        R"({"data":[{}]})",
        R"({"data":[{"api_key":"k"}]})",
        R"({"data":[{"api_key":"","token":"t"}]})",
        R"({"data":[5]})",
        R"({"data":[null]})",
        R"([null])",
    };
    for (const auto* answer : loginAnswers)
    {
        SCOPED_TRACE (answer);
        ScriptedReply reply;
        reply.body = answer;
        server->scriptOnce ("POST", tokensPath, reply);
        auto login = startLogin ("user@example.com", "secret");
        drainWithLogout();
        EXPECT_EQ (login->result, Api::LoginResult::failed);
        EXPECT_EQ (login->text, "The server's answer could not be read (L04)");
        // An answer with a key but no token must not leave half a login behind, so both keys of
        // the outcome are checked. The store must be empty too, although key-1 was put there after
        // the last listing.
        EXPECT_TRUE (login->keys.apiKey.isEmpty() && login->keys.apiToken.isEmpty());
        EXPECT_TRUE (storedKey ("M-Api-Key").empty());
    }
}

TEST_F (RefusedAnswers, WhatTheLibraryReportsReachesTheUserInWordsAndTheLogAsItIs)
{
    ScriptedReply html;
    html.contentType = "text/html";
    html.body = "<html>Please sign in to the hotel network</html>";
    ScriptedReply oddJson;
    oddJson.contentType = "application/json+x";
    oddJson.body = "{}";
    ScriptedReply dropped;
    dropped.dropConnection = true;
    ScriptedReply cutBody;
    // The complete JSON lies within the first 1000 bytes and the connection closes after 20000. A
    // client that parsed whatever had arrived would report an empty list instead of a broken
    // connection.
    cutBody.body = R"({"meta":{"count":0},"data":[]})" + std::string (100000, ' ');
    cutBody.chunkSize = 1000;
    cutBody.closeAfterBodyBytes = 20000;
    const struct
    {
        const char* name;
        ScriptedReply reply;
        juce::String login, list, logged;
    } cases[] = {
        { "a page that is no JSON", html, "The server's answer could not be read (L04)",
          "The server's answer could not be read (P02)", "unexpected response type: text/html" },
        { "a JSON type that the library does not read as text", oddJson,
          "The server's answer could not be read (L04)", "The server's answer could not be read (P02)",
          "Content-Type" },
        { "a connection closed before the answer", dropped, "The connection to the server failed (L10)",
          "The connection to the server failed (P08)", "" },
        { "a connection closed inside the body", cutBody, "The connection to the server failed (L10)",
          "The connection to the server failed (P08)", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both replies can be scripted ahead, because each waits for its own method and path: the
        // login takes the first, the listing the second.
        server->scriptOnce ("POST", tokensPath, c.reply);
        server->scriptOnce ("GET", productsPath, c.reply);
        auto login = startLogin ("user@example.com", "secret");
        drainWithLogout();
        // The login has failed and issued no keys, so the listing needs stored ones.
        api->setApiKeys ({"key-1", "token-1"});
        auto listing = startListing();
        drainWithLogout();
        api->setApiKeys ({"key-1", "token-1"});
        EXPECT_EQ (login->text, c.login);
        EXPECT_EQ (listing->text, c.list);
        const auto errors = log->linesStartingWith ("[Api] Error listing products: ");
        ASSERT_FALSE (errors.isEmpty());
        EXPECT_TRUE (errors[errors.size() - 1].contains (c.logged)) << errors[errors.size() - 1];
    }
}

TEST_F (RefusedAnswers, ASilentServerAndTooManyRequestsSayWhatToDo)
{
    // The timeout of 2 seconds ends well before the delay of 4 seconds. The delayed body is a
    // valid list, so the time is the only reason to fail, and the text must name the configured
    // number of seconds.
    setTimeout (std::chrono::seconds (2));
    ScriptedReply silent;
    silent.delay = std::chrono::milliseconds (4000);
    silent.body = R"({"data":[]})";
    server->scriptOnce ("GET", productsPath, silent);
    auto timedOut = startListing();
    drainWithLogout();
    EXPECT_EQ (timedOut->text, "The server did not answer within 2 seconds (P05)");

    // The short limit was meant for the silent server; the cases below are about the answer and
    // get more time.
    setTimeout (std::chrono::seconds (10));
    // The wait is told in the larger unit where that reads better: 30 stays 30 seconds, 600 / 60
    // becomes 10 minutes. A value that is no number counts like a missing header.
    const struct
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        juce::String text;
    } cases[] = {
        {"no Retry-After", {}, "Too many requests: please try again later (P06)"},
        {"Retry-After in seconds", {{"Retry-After", "30"}},
         "Too many requests: please try again in 30 seconds (P06)"},
        {"Retry-After in minutes", {{"Retry-After", "600"}},
         "Too many requests: please try again in 10 minutes (P06)"},
        {"an unreadable Retry-After", {{"Retry-After", "soon"}},
         "Too many requests: please try again later (P06)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto reply = StandInService::makeErrorReply (429, "Too Many Requests", "slow down");
        reply.extraHeaders = c.headers;
        server->scriptOnce ("GET", productsPath, reply);
        // The keys are stored ahead of the listing here, since the drain before the loop and the
        // one of the previous case lie in between.
        api->setApiKeys ({"key-1", "token-1"});
        auto outcome = startListing();
        drainWithLogout();
        EXPECT_EQ (outcome->text, c.text);
    }

    server->scriptOnce ("POST", tokensPath,
                        StandInService::makeErrorReply (429, "Too Many Requests", "slow down"));
    auto login = startLogin ("user@example.com", "secret");
    drainWithLogout();
    EXPECT_EQ (login->result, Api::LoginResult::failed);
    EXPECT_EQ (login->text, "Too many requests: please try again later (L08)");
}
} // namespace
