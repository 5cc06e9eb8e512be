#pragma once

#include "tests/downloader/ApiFixture.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrova::test
{
struct LoginOutcome
{
    int calls = 0;
    Api::LoginResult result = Api::LoginResult::failed;
    Api::ApiKeys keys;
    juce::String text;
    bool onMessageThread = false;
};

struct ProductsOutcome
{
    int calls = 0;
    std::vector<UserProduct> products;
    juce::String text;
    bool onMessageThread = false;
};

/** The facade over the stand-in, with helpers that start its operations and record what
    their callbacks got. Message thread. */
class ApiFacadeTest : public ApiFixture
{
protected:
    std::shared_ptr<LoginOutcome> startLogin (const juce::String& email,
                                              const juce::String& password)
    {
        auto outcome = std::make_shared<LoginOutcome>();
        api->login (email, password,
                    [outcome] (Api::LoginResult result, Api::ApiKeys keys, juce::String text)
                    {
                        ++outcome->calls;
                        outcome->result = result;
                        outcome->keys = keys;
                        outcome->text = text;
                        outcome->onMessageThread =
                            juce::MessageManager::existsAndIsCurrentThread();
                    });
        EXPECT_EQ (outcome->calls, 0) << "the callback must never run inside the call";
        return outcome;
    }

    std::shared_ptr<ProductsOutcome> startListing()
    {
        auto outcome = std::make_shared<ProductsOutcome>();
        api->listProducts (
            [outcome] (std::vector<UserProduct> products, juce::String text)
            {
                ++outcome->calls;
                outcome->products = std::move (products);
                outcome->text = text;
                outcome->onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            });
        EXPECT_EQ (outcome->calls, 0);
        return outcome;
    }

    /** A logout queued behind everything before it: once its callback has run, every earlier
        callback has run too, and any second call of one of them would have arrived. */
    void drainWithLogout()
    {
        bool loggedOut = false;
        api->logout ([&loggedOut] { loggedOut = true; });
        ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return loggedOut; }, 20000));
    }

    std::string storedKey (const char* name) const
    {
        return api->getConfiguration()->getApiKey (name);
    }
};
} // namespace kestrova::test
