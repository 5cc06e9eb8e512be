#include "downloader/webclient/ApiConfiguration.h"
#include "downloader/webclient/RedirectRules.h"
#include "tests/downloader/ApiFixture.h"
#include "tests/downloader/standin/PlainHttpRecorder.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using kestrova::standin::PlainHttpRecorder;
using kestrova::standin::RecordedRequest;
using kestrova::standin::ScriptedReply;
using kestrova::standin::StandInServer;
using kestrova::standin::StandInService;
using kestrova::test::DownloadRecorder;

namespace
{
const std::string downloadPath = "/rest/downloader/1.0/download/7/";

// The 302 carries a body of its own, so a client that wrote it into the partial file would fail
// the content checks.
ScriptedReply redirectTo (const std::string& location)
{
    ScriptedReply reply;
    reply.status = 302;
    reply.reason = "Found";
    reply.contentType = "application/octet-stream";
    reply.body = "not the package";
    reply.extraHeaders = {{"Location", location}};
    return reply;
}

/** Package downloads over the stand-in, with a second server of another origin that the same
    clients trust: it serves every path as the package, honouring "Range: bytes=N-", and
    records the headers it gets. */
class DownloadRefusals : public kestrova::test::ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        api->setApiKeys ({"key-1", "token-1"});
        content = addPackage (80, 300000);
        elsewhere = std::make_unique<StandInServer> (server->shareCertificates());
        elsewhere->addRoute ("GET", "/",
                             [this] (const RecordedRequest& request)
                             {
                                 ScriptedReply reply;
                                 reply.contentType = "application/octet-stream";
                                 // For "bytes=1500-" the substr skips the six characters of
                                 // "bytes=" and stoul stops at the dash, giving 1500. Without the
                                 // header start stays 0 and the answer is a plain 200 with the
                                 // whole content.
                                 size_t start = 0;
                                 if (auto range = request.findHeader ("Range"))
                                     start = std::stoul (range->substr (6));
                                 reply.status = start > 0 ? 206 : 200;
                                 reply.body = content.substr (start);
                                 return reply;
                             });
    }

    // The handler reads content through this, so the second server goes away before the rest of
    // the fixture is taken down.
    void TearDown() override
    {
        elsewhere.reset();
        ApiFixture::TearDown();
    }

    // Bytes of package 80, both served and expected. Declared before elsewhere, so it is destroyed
    // after the server whose handler reads it.
    std::string content;
    std::unique_ptr<StandInServer> elsewhere;
};

TEST_F (DownloadRefusals, AnHttpsRedirectIsFollowedWithoutTheKeysAndResumes)
{
    DownloadRecorder recorder;
    auto info = makeRequest (80, recorder);
    // The partial file holds the true first 1500 bytes, so the hash below matches once the
    // remaining 298500 are appended.
    ASSERT_TRUE (info->partFile.replaceWithData (content.data(), 1500));
    server->scriptOnce ("GET", downloadPath + "80",
                        redirectTo (elsewhere->getBaseUrl() + "/cdn/80?sig=1"));

    api->downloadSoundBank (*info);
    ASSERT_TRUE (waitForFinish (recorder));

    EXPECT_EQ (recorder.finished, std::vector<juce::String>{""});
    EXPECT_EQ (sha256 (info->partFile), sha256 (content));
    ASSERT_EQ (recorder.fileInfos.size(), 1u);
    // The announced total is the full 300000, not the 298500 bytes left to fetch.
    EXPECT_EQ (recorder.fileInfos[0].first, (long long) content.size());

    const auto asked = server->getRequests().back();
    EXPECT_EQ (asked.findHeader ("M-Api-Key"), "key-1");
    ASSERT_EQ (elsewhere->getRequestCount(), 1u);
    const auto followed = elsewhere->getRequests().front();
    EXPECT_EQ (followed.target, "/cdn/80?sig=1");
    EXPECT_EQ (followed.findHeader ("Range"), "bytes=1500-");
    EXPECT_FALSE (followed.findHeader ("M-Api-Key").has_value());
    EXPECT_FALSE (followed.findHeader ("M-Api-Token").has_value());
    EXPECT_TRUE (log->getLines().contains ("[Api] Soundbank package (id: 80) is redirected to "
                                           + juce::String (elsewhere->getBaseUrl())));
}

TEST_F (DownloadRefusals, ARedirectAwayFromHttpsOrOneTooManyFailsAndKeepsThePartialFile)
{
    PlainHttpRecorder plain;
    const auto plainUrl = "http://127.0.0.1:" + std::to_string (plain.getPort()) + "/80";
    // With the limit of 8 named in the log text, the second case scripts 9 redirects. Its location
    // is a bare path, so each hop leads back to the same server. A new value of maxHops needs a
    // new log text here.
    const struct
    {
        const char* name;
        int redirects; // how often the service answers with the redirect
        std::string location;
        juce::String text;
        juce::String logText;
    } cases[] = {
        {"to plain http", 1, plainUrl,
         "The server redirected the download to an address that is not secure (D05)",
         "redirect to an address that is not https refused: http://127.0.0.1:"},
        {"one more than the limit", RedirectRules::maxHops + 1, downloadPath + "80",
         "The server redirected the download too many times (D06)", "more than 8 redirects"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int i = 0; i < c.redirects; ++i)
            server->scriptOnce ("GET", downloadPath + "80", redirectTo (c.location));
        DownloadRecorder recorder;
        auto info = makeRequest (80, recorder);
        ASSERT_TRUE (info->partFile.replaceWithData (content.data(), 1500));
        const auto requestsBefore = server->getRequestCount();

        api->downloadSoundBank (*info);
        ASSERT_TRUE (waitForFinish (recorder));

        EXPECT_EQ (recorder.finished, std::vector<juce::String>{c.text});
        EXPECT_TRUE (recorder.fileInfos.empty());
        EXPECT_EQ (readFile (info->partFile), content.substr (0, 1500));
        // The last redirect is not followed: 1 request in the first case, 9 in the second, being
        // the first one plus 8 hops.
        EXPECT_EQ (server->getRequestCount() - requestsBefore, (size_t) c.redirects);
        EXPECT_TRUE (log->mentions (c.logText));
    }
    // Gives a late connection time to show up before the count of none is checked.
    sonivo::test::pumpMessagesFor (200);
    EXPECT_EQ (plain.getConnectionCount(), 0);
    EXPECT_EQ (elsewhere->getRequestCount(), 0u);
}

TEST_F (DownloadRefusals, AStallSaysAfterHowLongAndTooManyRequestsWhenToTryAgain)
{
    // auto makes a local copy, so the changed timeout has to be handed back with setHttpConfig.
    // The 2 seconds are the number in the D07 text.
    auto httpConfig = api->getConfiguration()->getHttpConfig();
    httpConfig.set_timeout (std::chrono::seconds (2));
    api->getConfiguration()->setHttpConfig (httpConfig);
    service->addFault (7, 80, {.stallAfterBodyBytes = 100000});

    DownloadRecorder stalled;
    auto info = makeRequest (80, stalled);
    api->downloadSoundBank (*info);
    ASSERT_TRUE (waitForFinish (stalled));
    EXPECT_EQ (stalled.finished, std::vector<juce::String>{
                                     "The download timed out after 2 seconds without data (D07)"});
    // What arrived stays for the resume.
    const auto kept = info->partFile.getSize();
    // The partial file is as long as the last reported progress; max turns a negative progress
    // value into 0, the size of an empty or absent file.
    EXPECT_EQ (kept, std::max<long long> (0, stalled.lastProgress()));

    // 120 seconds are worded as 2 minutes; without the header the text names no time.
    const struct
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        juce::String text;
    } cases[] = {
        {"no Retry-After", {}, "Too many requests: please try again later (D08)"},
        {"Retry-After in seconds", {{"Retry-After", "120"}},
         "Too many requests: please try again in 2 minutes (D08)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedReply busy;
        busy.status = 429;
        busy.reason = "Too Many Requests";
        busy.contentType = "application/octet-stream";
        busy.extraHeaders = c.headers;
        server->scriptOnce ("GET", downloadPath + "80", busy);
        DownloadRecorder recorder;
        auto again = makeRequest (80, recorder);
        api->downloadSoundBank (*again);
        ASSERT_TRUE (waitForFinish (recorder));
        EXPECT_EQ (recorder.finished, std::vector<juce::String>{c.text});
        EXPECT_EQ (again->partFile.getSize(), kept);
    }
}

TEST_F (DownloadRefusals, TheAnnouncedTotalComesFromTheLengthElseTheRangeElseIsUnknown)
{
    // The length of a 206 covers just the part sent, so resuming at 1500 means 298500 + 1500 =
    // 300000. Without a length the total still comes from the range, and a whole answer without
    // either reports 0, yet the download finishes.
    const struct
    {
        const char* name;
        size_t resumeFrom;
        bool omitLength;
        long long total;
    } cases[] = {
        {"a whole answer with its length", 0, false, 300000},
        {"a range with its length", 1500, false, 300000},
        {"a range without length", 1500, true, 300000},
        {"a whole answer without length", 0, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service->addFault (7, 80, {.omitContentLength = c.omitLength});
        DownloadRecorder recorder;
        auto info = makeRequest (80, recorder);
        // The cases use the same package, so a complete file of the case before must not turn a
        // whole request into a resume.
        info->partFile.deleteFile();
        if (c.resumeFrom > 0)
        {
            ASSERT_TRUE (info->partFile.replaceWithData (content.data(), c.resumeFrom));
        }
        api->downloadSoundBank (*info);
        ASSERT_TRUE (waitForFinish (recorder));
        EXPECT_EQ (recorder.finished, std::vector<juce::String>{""});
        ASSERT_EQ (recorder.fileInfos.size(), 1u);
        EXPECT_EQ (recorder.fileInfos[0].first, c.total);
        EXPECT_EQ (sha256 (info->partFile), sha256 (content));
    }
}
} // namespace
