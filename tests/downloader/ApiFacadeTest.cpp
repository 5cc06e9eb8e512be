#include "downloader/webclient/ApiConfiguration.h"
#include "tests/downloader/ApiFacadeFixture.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <regex>

using kestrova::standin::ScriptedReply;
using kestrova::standin::StandInService;
using sonivo::test::pumpMessagesUntil;

namespace
{
using kestrova::test::ApiFacadeTest;

TEST (AccountNames, TheLogKeepsTheFirstLetterAndTheDomainOnly)
{
    const struct
    {
        juce::String email;
        juce::String named;
    } cases[] = {
        {"user@example.com", "u***@example.com"},
        {" Mixed.Case+tag@Example.com ", "M***@Example.com"},
        {"a@b@example.com", "a***@example.com"},
        {juce::String::fromUTF8 ("\xc3\xa9mile@example.fr"),
         juce::String::fromUTF8 ("\xc3\xa9***@example.fr")},
        {"@example.com", "***@example.com"},
        {"no-domain", "n***"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ApiLog::nameAccount (c.email), c.named) << c.email;
}

TEST_F (ApiFacadeTest, LoginStoresTheIssuedKeysAndSendsTheFormAsGiven)
{
    StandInService::Account account;
    account.email = " Mixed.Case+tag@Example.com";
    account.password = " pa ss&word ";
    service->setAccount (account);

    auto outcome = startLogin (account.email, account.password);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return outcome->calls > 0; }, 20000));

    EXPECT_EQ (outcome->result, Api::LoginResult::success);
    EXPECT_EQ (outcome->keys.apiKey, juce::String (account.apiKey));
    EXPECT_EQ (outcome->keys.apiToken, juce::String (account.apiToken));
    EXPECT_TRUE (outcome->text.isEmpty());
    EXPECT_TRUE (outcome->onMessageThread);
    EXPECT_EQ (storedKey ("M-Api-Key"), account.apiKey);
    EXPECT_EQ (storedKey ("M-Api-Token"), account.apiToken);

    const auto requests = server->getRequests();
    ASSERT_EQ (requests.size(), 1u);
    std::map<std::string, std::string> form;
    for (const auto& [name, value] : StandInService::decodeForm (requests[0].body))
        form[name] = value;
    EXPECT_EQ (form["email"], account.email);
    EXPECT_EQ (form["password"], account.password);
    EXPECT_EQ (form["origin"], "sonivo-downloader");
    EXPECT_TRUE (std::regex_match (form["client_id"], std::regex ("client-[0-9]{8}-[0-9]{6}")))
        << form["client_id"];

    EXPECT_EQ (log->linesStartingWith ("[Api] Logging in ").joinIntoString ("|"),
               "[Api] Logging in \"M***@Example.com\"");
    EXPECT_FALSE (log->mentions (account.password));
    EXPECT_FALSE (log->mentions (account.apiToken));

    // The next request carries the keys.
    auto products = startListing();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return products->calls > 0; }, 20000));
    EXPECT_TRUE (products->text.isEmpty());
    EXPECT_EQ (server->getRequests().back().findHeader ("M-Api-Token"), account.apiToken);
}

TEST_F (ApiFacadeTest, AFailedLoginAnswersOnceLeavesNoKeysAndNoSecretInTheLog)
{
    const StandInService::Account account;
    // A service that echoes what it got: the log must still show neither secret.
    const auto echo = "rejected " + account.email + " with " + account.password;

    ScriptedReply noCredentials;
    noCredentials.body = R"({"meta":{"count":0},"data":[]})";
    ScriptedReply twoCredentials;
    twoCredentials.body = R"({"data":[{"api_key":"a","token":"t"},{"api_key":"b","token":"u"}]})";
    ScriptedReply serverError = StandInService::makeErrorReply (500, "Server Error", echo);

    struct Case
    {
        const char* name;
        std::optional<ScriptedReply> reply; // none: the service checks the password
        std::string password;
        Api::LoginResult result;
        juce::String text;
        juce::String logStart;
    };
    const Case cases[] = {
        {"wrong password", StandInService::makeErrorReply (401, "Unauthorized", echo),
         account.password, Api::LoginResult::invalidCredentials, "rejected [hidden] with [hidden]",
         "[Api] Error logging in: rejected [hidden] with [hidden] (status code: 401)"},
        {"no credentials", noCredentials, account.password, Api::LoginResult::failed,
         "Internal error (L02)", "[Api] Error logging in: no Credentials (status code: 0)"},
        {"two credentials", twoCredentials, account.password, Api::LoginResult::failed,
         "Internal error (L03)",
         "[Api] Error logging in: more than one Credentials object (status code: 0)"},
        {"server error", serverError, account.password, Api::LoginResult::failed,
         "rejected [hidden] with [hidden]",
         "[Api] Error logging in: rejected [hidden] with [hidden] (status code: 500)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        api->setApiKeys ({"old-key", "old-token"});
        if (c.reply)
            server->scriptOnce ("POST", "/rest/quellon/v1/tokens", *c.reply);
        const auto linesBefore = log->getLines().size();

        auto outcome = startLogin (account.email, c.password);
        auto products = startListing();
        drainWithLogout();

        EXPECT_EQ (outcome->calls, 1);
        EXPECT_EQ (outcome->result, c.result);
        EXPECT_TRUE (outcome->keys.apiKey.isEmpty() && outcome->keys.apiToken.isEmpty());
        EXPECT_EQ (outcome->text, c.text);
        EXPECT_TRUE (outcome->onMessageThread);

        // The product list queued after the failed login went out without any key.
        EXPECT_EQ (products->calls, 1);
        EXPECT_EQ (products->text, "Customer not found.");
        const auto productRequest = server->getRequests().back();
        EXPECT_EQ (productRequest.getPath(), "/rest/downloader/1.0/products");
        EXPECT_FALSE (productRequest.findHeader ("M-Api-Key").has_value());
        EXPECT_FALSE (productRequest.findHeader ("M-Api-Token").has_value());

        auto lines = log->getLines();
        lines.removeRange (0, linesBefore);
        const auto errors = [&]
        {
            juce::StringArray found;
            for (const auto& line : lines)
                if (line.startsWith ("[Api] Error logging in: "))
                    found.add (line);
            return found;
        }();
        ASSERT_EQ (errors.size(), 1);
        EXPECT_TRUE (errors[0].startsWith (c.logStart)) << errors[0];
        // The account is named by its first letter and domain only.
        EXPECT_TRUE (lines.contains ("[Api] Logging in \"u***@example.com\""))
            << lines.joinIntoString ("\n");
        for (const auto& line : lines)
        {
            EXPECT_FALSE (line.contains (account.password)) << line;
            EXPECT_FALSE (line.contains ("old-token")) << line;
            EXPECT_FALSE (line.contains (account.email)) << line;
        }
    }
}

TEST_F (ApiFacadeTest, SecretsEchoedInAnyEncodingOrLetterCaseReachNeitherTheLogNorTheMessage)
{
    StandInService::Account account;
    account.email = "demo@kestrova.test";
    account.password = "p@ss w0rd&x=1";
    service->setAccount (account);

    auto withReason = [] (int status, const std::string& reason)
    {
        ScriptedReply reply;
        reply.status = status;
        reply.reason = reason;
        reply.contentType = "text/plain";
        reply.body = "no JSON here";
        return reply;
    };
    const ScriptedReply loginEchoes[] = {
        StandInService::makeErrorReply (401, "Unauthorized", "no DEMO@KESTROVA.TEST with password=p%40ss+w0rd%26x%3D1"),
        StandInService::makeErrorReply (500, "Error", "form: email=Demo%40Kestrova.test&password=p@ss%20w0rd%26x%3D1"),
        withReason (500, "Bad p%40ss%20w0rd%26x%3d1 of demo@KESTROVA.test"),
    };
    api->setApiKeys ({ "SECRET-API-KEY", "SECRET-TOKEN" });
    api->setAccountName ("demo@kestrova.test");
    const ScriptedReply listEchoes[] = {
        StandInService::makeErrorReply (403, "Forbidden", "bad key SECRET-API-KEY token SECRET-TOKEN of DEMO@KESTROVA.TEST"),
        withReason (403, "Bad key SECRET%2DAPI%2DKEY"),
    };

    std::vector<juce::String> shown;
    for (const auto& reply : listEchoes)
    {
        server->scriptOnce ("GET", "/rest/downloader/1.0/products", reply);
        auto outcome = startListing();
        drainWithLogout();
        api->setApiKeys ({ "SECRET-API-KEY", "SECRET-TOKEN" });
        ASSERT_EQ (outcome->calls, 1);
        shown.push_back (outcome->text);
    }
    for (const auto& reply : loginEchoes)
    {
        server->scriptOnce ("POST", "/rest/quellon/v1/tokens", reply);
        auto outcome = startLogin (juce::String (account.email), juce::String (account.password));
        drainWithLogout();
        ASSERT_EQ (outcome->calls, 1);
        EXPECT_NE (outcome->result, Api::LoginResult::success);
        shown.push_back (outcome->text);
    }

    // The pieces that every form of a secret holds.
    const char* pieces[] = { "w0rd", "SECRET-", "SECRET%2D", "demo@", "demo%40" };
    for (const auto& text : shown)
    {
        EXPECT_TRUE (text.contains ("[hidden]")) << text;
        for (const auto* piece : pieces)
            EXPECT_FALSE (text.containsIgnoreCase (piece)) << text;
    }
    for (const auto& line : log->getLines())
        for (const auto* piece : pieces)
            EXPECT_FALSE (line.containsIgnoreCase (piece)) << line;
    EXPECT_EQ (log->linesStartingWith ("[Api] Error logging in: ").size(), 3);
    EXPECT_EQ (log->linesStartingWith ("[Api] Error listing products: ").size(), 2);
}

TEST_F (ApiFacadeTest, APasswordEchoedAsASurrogatePairOrInBase64IsHiddenAndOtherPairsShowTheirCharacter)
{
    StandInService::Account account;
    account.email = "demo@kestrova.test";
    account.password = "hunter2\xf0\x9f\x98\x80"; // U+1F600
    service->setAccount (account);

    // The service echoes the password JSON-escaped, and the login as a basic authorisation.
    ScriptedReply echo;
    echo.status = 401;
    echo.reason = "Unauthorized";
    echo.body = R"({"meta":{"message":"wrong password hunter2\ud83d\ude00 \ud83c\udfb5 )"
                R"(Basic ZGVtb0BrZXN0cm92YS50ZXN0Omh1bnRlcjLwn5iA"}})";
    server->scriptOnce ("POST", "/rest/quellon/v1/tokens", echo);

    auto outcome = startLogin ("demo@kestrova.test", juce::String::fromUTF8 (account.password.c_str()));
    drainWithLogout();

    ASSERT_EQ (outcome->calls, 1);
    EXPECT_EQ (outcome->result, Api::LoginResult::invalidCredentials);
    const auto shown = juce::String::fromUTF8 ("wrong password [hidden] \xf0\x9f\x8e\xb5 Basic [hidden]");
    EXPECT_EQ (outcome->text, shown);
    const auto errors = log->linesStartingWith ("[Api] Error logging in: ");
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].startsWith ("[Api] Error logging in: " + shown + " (status code: 401)")) << errors[0];
}

TEST_F (ApiFacadeTest, LogoutSendsNothingAndAnswersAfterEarlierJobsWithTheKeysEmpty)
{
    const StandInService::Account account;
    auto login = startLogin (account.email, account.password);
    bool loggedOut = false;
    bool loginAnsweredFirst = false;
    std::string keyAtLogout = "unset";
    api->logout (
        [&]
        {
            loggedOut = true;
            loginAnsweredFirst = login->calls == 1;
            keyAtLogout = storedKey ("M-Api-Token");
        });
    EXPECT_FALSE (loggedOut);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return loggedOut; }, 20000));

    EXPECT_TRUE (loginAnsweredFirst);
    EXPECT_EQ (login->result, Api::LoginResult::success);
    EXPECT_EQ (keyAtLogout, "");
    EXPECT_EQ (storedKey ("M-Api-Key"), "");
    EXPECT_EQ (server->getRequestCount(), 1u) << "only the login went to the service";
    EXPECT_TRUE (log->getLines().contains ("[Api] Logged out."));
}

TEST_F (ApiFacadeTest, ProductsAreConvertedWithTrimmedTitlesAndAnsweredOncePerCall)
{
    service->setProductsJson (R"({"meta":{"count":2},"data":[
        {"product_id": 9007199254740993, "product_name": "Grand \u00e9tude",
         "product_shop_link": "https://shop.example/p/1",
         "product_image_url": "https://img.example/1.png",
         "serial_registration_id": 77, "registration_date": 1765584000123,
         "soundbanks": [{"id": 5, "name": " Drums ", "size_mb": 120},
                        {"id": 6, "name": "Keys", "size_mb": 3}],
         "soundbank_properties": ["  Drum Kit \t", "Keys"]},
        {"product_id": 2, "product_name": "Empty", "serial_registration_id": 78,
         "soundbanks": [], "soundbank_properties": []}]})");
    api->setApiKeys ({"key-1", "token-1"});

    auto outcome = startListing();
    drainWithLogout();

    ASSERT_EQ (outcome->calls, 1);
    EXPECT_TRUE (outcome->onMessageThread);
    EXPECT_TRUE (outcome->text.isEmpty());
    ASSERT_EQ (outcome->products.size(), 2u);
    const auto& first = outcome->products[0];
    EXPECT_EQ (first.productId, 9007199254740993LL);
    EXPECT_EQ (first.productName, juce::String::fromUTF8 ("Grand \xc3\xa9tude"));
    EXPECT_EQ (first.serialRegistrationId, 77);
    EXPECT_EQ (first.dateAdded, 1765584000123LL);
    EXPECT_EQ (outcome->products[1].dateAdded, 0) << "a missing date reads as 0";
    EXPECT_EQ (first.shopLink.toString (false), "https://shop.example/p/1");
    EXPECT_EQ (first.imageUrl.toString (false), "https://img.example/1.png");
    ASSERT_EQ (first.soundBankTitles.size(), 2u);
    EXPECT_EQ (first.soundBankTitles[0], "Drum Kit");
    EXPECT_EQ (first.soundBankTitles[1], "Keys");
    ASSERT_EQ (first.soundBankPackages.size(), 2u);
    EXPECT_EQ (first.soundBankPackages[0].id, 5);
    EXPECT_EQ (first.soundBankPackages[0].name, " Drums ");
    EXPECT_EQ (first.soundBankPackages[0].sizeMb, 120);
    EXPECT_TRUE (first.image.isNull());
    EXPECT_TRUE (outcome->products[1].soundBankPackages.empty());
    EXPECT_TRUE (log->getLines().contains ("[Api] Listing products..."));
    EXPECT_TRUE (log->getLines().contains ("[Api] Got 2 products from the server."));
}

TEST_F (ApiFacadeTest, AnEmptyListIsASuccessAndA401ReadsCustomerNotFound)
{
    api->setApiKeys ({"key-1", "token-1"});
    auto empty = startListing();
    drainWithLogout();
    ASSERT_EQ (empty->calls, 1);
    EXPECT_TRUE (empty->products.empty());
    EXPECT_TRUE (empty->text.isEmpty());
    EXPECT_TRUE (log->getLines().contains ("[Api] Got 0 products from the server."));

    // The service echoes the token it was sent; the log must not.
    api->setApiKeys ({"key-1", "secret-token-2"});
    server->scriptOnce (
        "GET", "/rest/downloader/1.0/products",
        StandInService::makeErrorReply (401, "Unauthorized", "unknown token secret-token-2"));
    auto rejected = startListing();
    auto again = startListing();
    drainWithLogout();
    EXPECT_EQ (rejected->calls, 1);
    EXPECT_EQ (rejected->text, "Customer not found.");
    EXPECT_TRUE (rejected->products.empty());
    EXPECT_EQ (again->calls, 1) << "a failed job does not affect the next one";
    EXPECT_EQ (again->text, "Customer not found.");
    const auto errors = log->linesStartingWith ("[Api] Error listing products: ");
    ASSERT_EQ (errors.size(), 2);
    EXPECT_TRUE (errors[0].startsWith (
        "[Api] Error listing products: unknown token [hidden] (status code: 401)"))
        << errors[0];
    EXPECT_FALSE (log->mentions ("secret-token-2"));
}
} // namespace
