#include "downloader/webclient/DefaultApi.h"
#include "tests/downloader/WebClientFixture.h"

#include <gtest/gtest.h>

#include <thread>

using kestrova::standin::ScriptedReply;
using org::openapitools::client::api::ApiClient;
using org::openapitools::client::api::DefaultApi;

namespace
{
// Waits, bounded, until the task has ended, without looking at its outcome (is_done does not
// observe an exception), then drops it.
template <typename Task> void dropWhenEnded (Task& task)
{
    for (int i = 0; i < 2000 && ! task.is_done(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_TRUE (task.is_done());
    task = Task();
}

class UnobservedFailures : public kestrova::test::WebClientFixture
{
};

// The HTTP library ends the process when a failed task is destroyed without anyone having
// looked at its exception. This is the fault the next test guards against.
TEST (UnobservedFailuresDeathTest, AFailedTaskThatNobodyObservesEndsTheProcess)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            auto task = pplx::create_task (
                []
                {
                    throw std::runtime_error ("lost");
                });
            dropWhenEnded (task);
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        },
        "");
}

TEST_F (UnobservedFailures, DroppingTheTaskOfAFailedOperationNeverEndsTheProcess)
{
    kestrova::standin::StandInServer untrusted;
    auto closedServer = std::make_unique<kestrova::standin::StandInServer>();
    const auto closedUrl = closedServer->getBaseUrl();
    closedServer.reset();

    ScriptedReply rejected;
    rejected.status = 403;
    rejected.reason = "Forbidden";
    ScriptedReply html;
    html.contentType = "text/html";
    ScriptedReply badJson;
    badJson.body = "{";
    ScriptedReply badId;
    badId.body = R"({"data":[{"product_id":"1"}]})";
    ScriptedReply drop;
    drop.dropConnection = true;
    ScriptedReply late;
    late.delay = std::chrono::milliseconds (2500);

    struct Case
    {
        const char* name;
        std::optional<ScriptedReply> reply;
        std::string baseUrl;
        int timeoutSeconds = 10;
    };
    const Case cases[] = {
        { "error status", rejected, server->getBaseUrl() },
        { "foreign content type", html, server->getBaseUrl() },
        { "malformed JSON", badJson, server->getBaseUrl() },
        { "id of the wrong type", badId, server->getBaseUrl() },
        { "dropped connection", drop, server->getBaseUrl() },
        { "time-out", late, server->getBaseUrl(), 1 },
        { "untrusted certificate", std::nullopt, untrusted.getBaseUrl() },
        { "connection refused", std::nullopt, closedUrl },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.reply)
        {
            server->scriptOnce ("GET", "/rest/downloader/1.0/products", *c.reply);
            server->scriptOnce ("POST", "/rest/quellon/v1/tokens", *c.reply);
        }

        auto config = makeConfiguration (c.baseUrl + "/rest", caFile);
        config->getHttpConfig().set_timeout (std::chrono::seconds (c.timeoutSeconds));
        auto api = std::make_unique<DefaultApi> (std::make_shared<ApiClient> (config));
        auto products = api->listProducts();
        auto tokens = api->quellonV1TokensPost ("e", "p", "o", "c");
        api.reset();

        dropWhenEnded (products);
        dropWhenEnded (tokens);
    }

    // One more full round trip gives the library's threads time to release the dropped chains;
    // an unobserved failure among them would have ended the process by now.
    EXPECT_THROW (DefaultApi (client).listProducts().get(), std::exception);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
}
} // namespace
