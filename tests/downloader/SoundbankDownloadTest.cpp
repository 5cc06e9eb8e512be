#include "downloader/webclient/SoundbankDownloader.h"
#include "tests/downloader/ApiFixture.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using kestrova::standin::ScriptedReply;
using kestrova::standin::StandInService;
using kestrova::test::DownloadRecorder;
using sonivo::test::pumpMessagesUntil;

namespace
{
constexpr auto waitLimit = std::chrono::milliseconds (20000);
// The 7 is the serial registration id that the packages and faults are registered under; the tests
// append the package id.
const char* const downloadPath = "/rest/downloader/1.0/download/7/";

class SoundbankDownloadTest : public kestrova::test::ApiFixture
{
protected:
    void SetUp() override
    {
        // The api that receives the keys comes from the base fixture, so its SetUp has to run
        // first.
        ApiFixture::SetUp();
        api->setApiKeys ({"key-1", "token-1"});
    }

    /** Runs one download of the package to its end and returns what it reported. */
    void runDownload (long long soundbankId, DownloadRecorder& recorder)
    {
        // The record is local and a destroyed record gets no callbacks, so the wait below must end
        // before this function returns.
        auto info = makeRequest (soundbankId, recorder);
        api->downloadSoundBank (*info);
        // A failed assertion leaves only this helper and the calling test goes on, so callers
        // still have to check the recorder before they index into it.
        ASSERT_TRUE (waitForFinish (recorder));
    }
};

TEST_F (SoundbankDownloadTest, AFreshDownloadSendsTheHeadersAndReportsOnTheRightThreads)
{
    const auto content = addPackage (41, 300000);
    DownloadRecorder recorder;
    // The recorder is declared before the record and therefore outlives it, so callbacks of a live
    // record find their target.
    auto info = makeRequest (41, recorder);
    const auto token = api->downloadSoundBank (*info);
    ASSERT_NE (token, nullptr);
    ASSERT_TRUE (waitForFinish (recorder));

    ASSERT_EQ (recorder.finished.size(), 1u);
    EXPECT_EQ (recorder.finished[0], "");
    ASSERT_EQ (recorder.fileInfos.size(), 1u);
    EXPECT_EQ (recorder.fileInfos[0].first, (long long)content.size());
    EXPECT_EQ (recorder.fileInfos[0].second, "pack.zip");
    ASSERT_FALSE (recorder.progress.empty());
    // A progress report is a pair of the bytes so far and the rate. A rate needs two points in
    // time, so the first report carries zero.
    EXPECT_EQ (recorder.progress.front().second, 0.0f) << "the first report has no rate yet";
    EXPECT_EQ (recorder.lastProgress(), (long long)content.size());
    // The totals must grow strictly: the same total reported twice fails as well as one that falls
    // back.
    for (size_t i = 1; i < recorder.progress.size(); ++i)
        EXPECT_GT (recorder.progress[i].first, recorder.progress[i - 1].first);

    // onFileInfo runs on an HTTP task thread; everything else on the message thread.
    EXPECT_FALSE (recorder.fileInfoOnMessageThread);
    EXPECT_FALSE (recorder.progressOffMessageThread);
    EXPECT_FALSE (recorder.finishedOffMessageThread);

    EXPECT_EQ (sha256 (info->partFile), sha256 (content));
    EXPECT_FALSE (token->isCancelled());

    const auto requests = server->getRequests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.target, std::string (downloadPath) + "41");
    EXPECT_EQ (request.findHeader ("Accept"), "application/octet-stream");
    EXPECT_EQ (request.findHeader ("M-Api-Key"), "key-1");
    EXPECT_EQ (request.findHeader ("M-Api-Token"), "token-1");
    // Nothing was on disk, so the request must ask for the whole package and not for a range from
    // byte 0.
    EXPECT_FALSE (request.findHeader ("Range").has_value());

    // The whole log is compared, so one additional line during a plain download fails the test.
    EXPECT_EQ (log->getLines().joinIntoString ("\n"),
               "[Api] Downloading soundbank package (id: 41)...\n"
               "[Api] Downloaded soundbank package (id: 41).");
}

TEST_F (SoundbankDownloadTest, APartialFileIsResumedWithARangeAndCountedInEveryTotal)
{
    const auto content = addPackage (42, 5000 + 1000);
    DownloadRecorder recorder;
    auto info = makeRequest (42, recorder);
    // The 1000 bytes are the real start of the package, because the hash below covers the old and
    // the new part together.
    ASSERT_TRUE (info->partFile.replaceWithData (content.data(), 1000));

    api->downloadSoundBank (*info);
    ASSERT_TRUE (waitForFinish (recorder));

    EXPECT_EQ (recorder.finished, std::vector<juce::String>{""});
    // Bytes are counted from 0, so a file of 1000 bytes holds 0 to 999 and the first missing one
    // is 1000.
    EXPECT_EQ (server->getRequests().at (0).findHeader ("Range"), "bytes=1000-");
    ASSERT_EQ (recorder.fileInfos.size(), 1u);
    EXPECT_EQ (recorder.fileInfos[0].first, 6000) << "Content-Length 5000 plus the 1000 on disk";
    ASSERT_FALSE (recorder.progress.empty());
    // Progress includes what was already on disk, so even the first report lies above 1000.
    EXPECT_GT (recorder.progress.front().first, 1000);
    EXPECT_EQ (recorder.lastProgress(), 6000);
    EXPECT_EQ (sha256 (info->partFile), sha256 (content));
    EXPECT_TRUE (log->getLines().contains (
        "[Api] Soundbank package (id: 42) has partially been downloaded. Resuming from byte 1000"));
}

TEST_F (SoundbankDownloadTest, TheFileNameComesFromContentDisposition)
{
    // The name is everything behind the equals sign up to the end of the header, a following
    // parameter included, with the surrounding spaces and quotes taken off. Without an equals sign
    // the name stays empty, and the download still succeeds.
    const struct
    {
        std::string header; // empty: no header at all
        juce::String name;
    } cases[] = {
        {"attachment; filename=\"pack.zip\"", "pack.zip"},
        {"attachment", ""},
        {"attachment; filename=pack.zip; size=5000", "pack.zip; size=5000"},
        {"attachment;filename=  \"\"spaced.zip\"\"  ", "spaced.zip"},
        {"attachment; filename", ""},
        {"", ""},
    };

    long long id = 50;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.header);
        StandInService::Package package;
        package.serialRegistrationId = 7;
        package.soundbankId = ++id;
        package.content = "abc";
        package.contentDisposition = c.header;
        service->addPackage (package);

        DownloadRecorder recorder;
        runDownload (id, recorder);
        ASSERT_EQ (recorder.fileInfos.size(), 1u);
        EXPECT_EQ (recorder.fileInfos[0].second, c.name);
        EXPECT_EQ (recorder.fileInfos[0].first, 3);
    }
}

ScriptedReply reply (int status, const char* reason, std::optional<std::string> type,
                     std::string body)
{
    // A type without a value makes an answer without a content type, which the 503 case below
    // needs.
    ScriptedReply r;
    r.status = status;
    r.reason = reason;
    r.contentType = std::move (type);
    r.body = std::move (body);
    return r;
}

TEST_F (SoundbankDownloadTest, ErrorAnswersGiveTheirTextAndNeverTouchThePartialFile)
{
    const auto content = addPackage (60, 4000);
    const std::string octet = "application/octet-stream";
    const std::string json = "application/json";
    // The length is given because the text starts with a zero byte: built from the pointer alone,
    // the string would be empty.
    const std::string binary ("\x00\xff\x10garbage\x00", 11);
    const std::string jsonBody = R"({"meta":{"message":"not yours"}})";

    // The status alone chooses the text. The message "not yours" in the JSON bodies must not show
    // up, and a binary body with the package's own content type must not be taken for package
    // data.
    const struct
    {
        const char* name;
        ScriptedReply reply;
        juce::String text;
    } cases[] = {
        {"401 json", reply (401, "Unauthorized", json, jsonBody), "Customer not found."},
        {"404 binary", reply (404, "Not Found", octet, binary),
         "The serial or soundbank could not be found."},
        {"404 json", reply (404, "Not Found", json, jsonBody),
         "The serial or soundbank could not be found."},
        {"410 binary", reply (410, "Gone", octet, binary),
         "The download file was not found on the server, the soundbank is invalid or the "
         "mapping between customer, product and soundbank is erranous."},
        {"423 json", reply (423, "Locked", json, jsonBody),
         "The soundbank cannot be downloaded because it is marked as not dowloadable."},
        {"500 binary", reply (500, "Server Error", octet, binary), "Internal server error (500)"},
        {"503 no type", reply (503, "Unavailable", std::nullopt, binary),
         "Internal server error (503)"},
        // A redirect without a target is not the package, whatever its body.
        {"302 html", reply (302, "Found", "text/html", "<a href=x>moved</a>"),
         "Internal server error (302)"},
        {"302 binary", reply (302, "Found", octet, binary), "Internal server error (302)"},
    };

    const std::string partial = content.substr (0, 1500);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DownloadRecorder recorder;
        auto info = makeRequest (60, recorder);
        // Each case starts from the same 1500 bytes of the 4000, so a change made by one answer
        // cannot hide in the next case.
        ASSERT_TRUE (info->partFile.replaceWithData (partial.data(), partial.size()));
        server->scriptOnce ("GET", std::string (downloadPath) + "60", c.reply);
        // The log grows over the cases; the number of lines so far lets the check below look at
        // this download only.
        const auto linesBefore = log->getLines().size();

        api->downloadSoundBank (*info);
        ASSERT_TRUE (waitForFinish (recorder));

        EXPECT_EQ (recorder.finished, std::vector<juce::String>{c.text});
        // The size of an answer that is not the package is never announced as the package's.
        EXPECT_TRUE (recorder.fileInfos.empty());
        EXPECT_TRUE (recorder.progress.empty()) << "no byte of an error reaches the file";
        EXPECT_EQ (readFile (info->partFile), partial);

        auto lines = log->getLines();
        lines.removeRange (0, linesBefore);
        // The log uses one wording with the status code for all cases, whereas the user's text
        // above differs by status.
        EXPECT_EQ (lines[lines.size() - 1],
                   "[Api] Error downloading soundbank package (id: 60): Internal server error "
                   "(status code: " +
                       juce::String (c.reply.status) + ")");
    }

    // A complete partial file: the service answers 416, and the file stays as it is.
    DownloadRecorder recorder;
    auto info = makeRequest (60, recorder);
    // With all 4000 bytes on disk the range starts at 4000, one past the last byte 3999, which no
    // server can satisfy.
    ASSERT_TRUE (info->partFile.replaceWithData (content.data(), content.size()));
    api->downloadSoundBank (*info);
    ASSERT_TRUE (waitForFinish (recorder));
    EXPECT_EQ (recorder.finished, std::vector<juce::String>{"Internal server error (416)"});
    EXPECT_EQ (sha256 (info->partFile), sha256 (content));

    // Without a partial file an error leaves none behind.
    DownloadRecorder fresh;
    auto freshInfo = makeRequest (61, fresh);
    api->downloadSoundBank (*freshInfo);
    ASSERT_TRUE (waitForFinish (fresh));
    EXPECT_EQ (fresh.finished,
               std::vector<juce::String>{"The serial or soundbank could not be found."});
    EXPECT_FALSE (freshInfo->partFile.exists());
}

TEST_F (SoundbankDownloadTest, AFullAnswerToARangeRequestRestartsTheFile)
{
    const auto content = addPackage (62, 20000);
    // The fault makes the service answer the range request with the whole package, as a server
    // without range support would.
    service->addFault (7, 62, { .ignoreRange = true });
    DownloadRecorder recorder;
    auto info = makeRequest (62, recorder);
    // These 36 bytes are no prefix of the package, so keeping or appending to them would change
    // the hash.
    const std::string stale = "stale bytes that are not the package";
    ASSERT_TRUE (info->partFile.replaceWithData (stale.data(), stale.size()));

    api->downloadSoundBank (*info);
    ASSERT_TRUE (waitForFinish (recorder));

    EXPECT_EQ (recorder.finished, std::vector<juce::String>{""});
    EXPECT_TRUE (server->getRequests().at (0).findHeader ("Range").has_value());
    // The bytes on disk must not be added when the file restarts: 20036 here would mean that the
    // stale ones were counted.
    EXPECT_EQ (recorder.fileInfos.at (0).first, 20000);
    EXPECT_EQ (recorder.lastProgress(), 20000);
    EXPECT_EQ (sha256 (info->partFile), sha256 (content));
}

TEST_F (SoundbankDownloadTest, APartialAnswerFromAnotherByteIsRefusedAndTheTransferStartsOver)
{
    const auto content = addPackage (64, 20000);
    const auto path = std::string (downloadPath) + "64";
    // Builds a 206 whose header and body agree with each other: with first = 500 it carries the
    // bytes 500 to 19999 of 20000. Only the comparison with the requested start can show that it
    // is the wrong part.
    const auto partialFrom = [&content] (size_t first)
    {
        ScriptedReply reply;
        reply.status = 206;
        reply.reason = "Partial Content";
        reply.contentType = "application/octet-stream";
        reply.body = content.substr (first);
        reply.extraHeaders = { { "Content-Range", "bytes " + std::to_string (first) + "-19999/20000" } };
        return reply;
    };
    // The case without a readable range carries the right bytes from 1000 on, yet it is refused,
    // because the header does not confirm where they start.
    const struct
    {
        const char* name;
        std::vector<ScriptedReply> wrongAnswers;
        juce::String finished;
    } cases[] = {
        // The file holds 1000 bytes; the server answers from byte 0, or from byte 500.
        { "from the start", { partialFrom (0) }, "" },
        { "from an earlier byte", { partialFrom (500) }, "" },
        { "from a later byte", { partialFrom (1500) }, "" },
        { "from a range that is no range", { [&] { auto r = partialFrom (1000); r.extraHeaders = { { "Content-Range", "bytes x-y/z" } }; return r; }() }, "" },
        // The whole package asked for, and again a part from another byte.
        { "wrong twice", { partialFrom (500), partialFrom (700) },
          "The server sent another part of the package than asked for (D12)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The replies are used up one per request. With one wrong answer the second request
        // reaches the service and gets the real package; with two, the second request fails as
        // well.
        for (const auto& answer : c.wrongAnswers)
            server->scriptOnce ("GET", path, answer);
        const auto requestsBefore = server->getRequestCount();
        DownloadRecorder recorder;
        auto info = makeRequest (64, recorder);
        ASSERT_TRUE (info->partFile.replaceWithData (content.data(), 1000));

        api->downloadSoundBank (*info);
        ASSERT_TRUE (waitForFinish (recorder));
        EXPECT_EQ (recorder.finished, std::vector<juce::String> { c.finished });
        const auto requests = server->getRequests();
        // Exactly two requests per case: the transfer starts over once, and a second wrong part
        // ends it with an error instead of a third attempt.
        ASSERT_EQ (requests.size(), requestsBefore + 2);
        EXPECT_EQ (requests[requestsBefore].findHeader ("Range"), "bytes=1000-");
        EXPECT_FALSE (requests[requestsBefore + 1].findHeader ("Range").has_value()) << "asked again from the start";
        // The repeated request is a new one and has to carry the keys again.
        EXPECT_EQ (requests[requestsBefore + 1].findHeader ("M-Api-Key"), "key-1");
        if (c.finished.isEmpty())
        {
            EXPECT_EQ (sha256 (info->partFile), sha256 (content)) << "nothing of the wrong part was kept";
            EXPECT_EQ (recorder.lastProgress(), 20000);
        }
        info->partFile.deleteFile();
    }
    EXPECT_TRUE (log->mentions ("downloading it again from the start"));
}

TEST_F (SoundbankDownloadTest, TransportFailuresSayWhatHappenedAndTheLogKeepsTheLibrarysWords)
{
    addPackage (65, 300000);
    const auto path = std::string (downloadPath) + "65";
    ScriptedReply dropped;
    dropped.dropConnection = true;
    // The faults are set up by functions that run in their own turn; arranged ahead, both would be
    // waiting when the first download starts.
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        juce::String finished;
    } cases[] = {
        { "the connection closes before the answer", [&] { server->scriptOnce ("GET", path, dropped); },
          "The connection to the server failed (D10)" },
        { "the connection closes inside the body",
          [&] { service->addFault (7, 65, { .dropAfterBodyBytes = 50000 }); },
          "The connection to the server broke off during the download (D11)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.arrange();
        const auto linesBefore = log->getLines().size();
        DownloadRecorder recorder;
        auto info = makeRequest (65, recorder);
        api->downloadSoundBank (*info);
        ASSERT_TRUE (waitForFinish (recorder));
        // A break inside the body can leave up to 50000 bytes behind, which the next download of
        // package 65 would resume from.
        info->partFile.deleteFile();
        // The two texts tell a connection that gave no answer from one that broke while the body
        // was arriving.
        EXPECT_EQ (recorder.finished, std::vector<juce::String> { c.finished });
        auto lines = log->getLines();
        lines.removeRange (0, linesBefore);
        EXPECT_TRUE (lines.joinIntoString ("\n").contains ("[Api] Error downloading soundbank package (id: 65): "))
            << lines.joinIntoString ("\n");
    }
}

TEST_F (SoundbankDownloadTest, CancellingBeforeTheHeadersEndsInAnErrorWithoutFileInfo)
{
    addPackage (63, 1000);
    // The delay holds back the whole answer, so the cancellation comes before any header.
    service->addFault (7, 63, { .delay = std::chrono::milliseconds (15000) });
    DownloadRecorder recorder;
    auto info = makeRequest (63, recorder);

    const auto token = api->downloadSoundBank (*info);
    // The cancellation has to meet a request that is already under way, so the test first waits
    // until the server has seen it.
    ASSERT_TRUE (server->waitForRequests (1, waitLimit));
    token->cancel();
    EXPECT_TRUE (token->isCancelled());
    // Cancelling does not replace the final report: the record still has to hear that the transfer
    // ended.
    ASSERT_TRUE (waitForFinish (recorder));

    ASSERT_EQ (recorder.finished.size(), 1u);
    EXPECT_TRUE (recorder.finished[0].isNotEmpty()) << "a cancelled download is no success";
    EXPECT_TRUE (recorder.fileInfos.empty());
    // No byte arrived, so not even an empty file may stay behind.
    EXPECT_FALSE (info->partFile.exists());
}

/** Downloads until the package is complete, applying one fault per attempt; a stalled
    attempt is cancelled once part of the body has arrived. The HTTP library reads the body in
    pieces, so a broken attempt keeps a prefix of what the stand-in sent, never more. */
TEST_F (SoundbankDownloadTest, EveryInterruptionIsResumedToAByteIdenticalFile)
{
    using Fault = StandInService::Fault;
    const size_t size = 4 << 20;
    // The library hands the body on in pieces of up to 512 KiB: a stall is placed after at
    // least one whole piece, so that the client has something before it is cancelled.
    const struct
    {
        const char* name;
        std::vector<Fault> faults;
    } cases[] = {
        { "dropped once", { { .dropAfterBodyBytes = 1300000 } } },
        { "stalled and cancelled", { { .stallAfterBodyBytes = 1300001 } } },
        { "dropped twice", { { .dropAfterBodyBytes = 1 }, { .dropAfterBodyBytes = 2500000 } } },
        { "three different breaks",
          { { .dropAfterBodyBytes = 1200000, .chunkSize = 8192 },
            { .stallAfterBodyBytes = 1823457 },
            { .dropAfterBodyBytes = 900000, .ignoreRange = true } } },
    };

    long long id = 70;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto content = addPackage (++id, size);
        // The service uses up one fault per request, in the order in which they are added here.
        for (const auto& fault : c.faults)
            service->addFault (7, id, fault);

        // Carries the size of the partial file from one attempt to the next, where it decides
        // which range is expected.
        long long onDisk = 0;
        // Runs one attempt more than there are faults; the last one is undisturbed and has to
        // complete the file.
        for (size_t attempt = 0; attempt <= c.faults.size(); ++attempt)
        {
            SCOPED_TRACE ("attempt " + std::to_string (attempt));
            DownloadRecorder recorder;
            auto info = makeRequest (id, recorder);
            const auto requestsBefore = server->getRequestCount();
            const auto token = api->downloadSoundBank (*info);
            // The recorded requests may be read only after this one has arrived, or back() would
            // show the previous attempt.
            ASSERT_TRUE (server->waitForRequests (requestsBefore + 1, waitLimit));
            const auto range = server->getRequests().back().findHeader ("Range");
            if (onDisk > 0)
            {
                EXPECT_EQ (range, "bytes=" + std::to_string (onDisk) + "-");
            }
            else
            {
                EXPECT_FALSE (range.has_value());
            }

            if (attempt == c.faults.size())
            {
                ASSERT_TRUE (waitForFinish (recorder));
                EXPECT_EQ (recorder.finished, std::vector<juce::String>{""});
                EXPECT_EQ (sha256 (info->partFile), sha256 (content));
                continue;
            }

            const auto& fault = c.faults[attempt];
            // An answer that ignores the range starts the file again at 0, so what was on disk no
            // longer counts. In the case with three breaks the bounds are 1200000, then at most
            // 1200000 + 1823457 = 3023457, then only 900000.
            const long long base = fault.ignoreRange ? 0 : onDisk;
            if (fault.stallAfterBodyBytes)
            {
                // Waits for progress beyond the starting point, so that the cancelled attempt has
                // added something of its own.
                ASSERT_TRUE (
                    pumpMessagesUntil ([&] { return recorder.lastProgress() > base; }, 20000));
                // The stalled server keeps the connection open, so the cancellation is what ends
                // this attempt.
                token->cancel();
            }
            ASSERT_TRUE (waitForFinish (recorder));
            EXPECT_TRUE (recorder.finished.at (0).isNotEmpty());

            // An attempt that broke before any byte was handed on may leave no file; that counts
            // as 0 and the next request must come without a range.
            onDisk = info->partFile.existsAsFile() ? info->partFile.getSize() : 0;
            const auto sent = (long long)fault.stallAfterBodyBytes.value_or (
                fault.dropAfterBodyBytes.value_or (0));
            // The library may drop a piece that it had not handed on yet, so the file can be
            // shorter than what was sent but not longer.
            EXPECT_LE (onDisk, base + sent);
            EXPECT_EQ (sha256 (info->partFile), sha256 (content.substr (0, (size_t)onDisk)))
                << "the partial file holds exactly the start of the package";
        }
    }
}

// Twenty transfers in five groups, so that the groups run side by side.
class CancelWhileBodyFlows : public SoundbankDownloadTest,
                             public ::testing::WithParamInterface<long long>
{
};

// The parameter is the first of four consecutive package ids, which one instance of the test works
// through one after the other.
TEST_P (CancelWhileBodyFlows, EndsEveryTransferWithAPrefixOnDisk)
{
    // The body keeps arriving in small pieces while the token is cancelled from the message
    // thread, so the cancellation meets the library's network threads in the middle of reads.
    // Every transfer must end once, with an error, and leave the start of the package behind.
    const size_t size = 1 << 20;
    const long long firstId = GetParam();
    for (long long id = firstId; id < firstId + 4; ++id)
    {
        SCOPED_TRACE ("package " + std::to_string (id));
        const auto content = addPackage (id, size);
        // The chunk size depends on the id, so the cancellations meet differently split reads:
        // 4096 + 90 * 97 = 12826 bytes for package 90, 14669 for package 109.
        service->addFault (7, id, { .chunkSize = 4096 + (size_t)id * 97 });
        DownloadRecorder recorder;
        auto info = makeRequest (id, recorder);
        const auto token = api->downloadSoundBank (*info);
        // Cancelling only after the first progress makes sure that the body is already flowing.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.lastProgress() > 0; }, 20000));
        token->cancel();
        ASSERT_TRUE (waitForFinish (recorder));
        // A second finish report would arrive late, so messages are handled a little longer before
        // the count is checked.
        sonivo::test::pumpMessagesFor (20);

        ASSERT_EQ (recorder.finished.size(), 1u);
        const auto onDisk = info->partFile.getSize();
        // The last bytes may arrive before the cancellation takes hold. Such a transfer may report
        // success, but then the file has to be complete.
        if (recorder.finished[0].isEmpty())
        {
            EXPECT_EQ (onDisk, (juce::int64)size) << "a transfer that ended well is complete";
        }
        EXPECT_EQ (sha256 (info->partFile), sha256 (content.substr (0, (size_t)onDisk)));
    }
}

// The first ids lie four apart because each group uses four: 90 to 93, 94 to 97 and so on up to
// 109, with no package in two groups.
INSTANTIATE_TEST_SUITE_P (PackageGroups, CancelWhileBodyFlows, ::testing::Values (90, 94, 98, 102, 106));

TEST_F (SoundbankDownloadTest, ADestroyedRecordGetsNoCallbacks)
{
    addPackage (80, 200000);
    // The delay leaves time to destroy the record after the request has arrived and before the
    // answer starts.
    service->addFault (7, 80, { .delay = std::chrono::milliseconds (300) });
    DownloadRecorder recorder;
    auto info = makeRequest (80, recorder);
    api->downloadSoundBank (*info);
    ASSERT_TRUE (server->waitForRequests (1, waitLimit));
    // The recorder stays alive, so a callback that still came through would be seen in the checks
    // below.
    info.reset();

    // The transfer itself goes on: once the stand-in has sent everything, give any callback
    // that would have been posted time to arrive.
    ASSERT_TRUE (server->waitForBodyBytesSent (0, 200000, waitLimit));
    sonivo::test::pumpMessagesFor (300);

    EXPECT_TRUE (recorder.fileInfos.empty());
    EXPECT_TRUE (recorder.progress.empty());
    EXPECT_TRUE (recorder.finished.empty());
}

TEST_F (SoundbankDownloadTest, AFileThatCannotBeOpenedRaisesAndSendsNothing)
{
    addPackage (81, 10);
    DownloadRecorder recorder;
    auto info = makeRequest (81, recorder);
    // The parent folder does not exist, so the partial file cannot be created.
    info->partFile = folder.getChildFile ("missing-folder").getChildFile ("p.part");
    // The error is raised in the call itself and not reported through the recorder, so callers
    // have to handle both ways.
    EXPECT_THROW (api->downloadSoundBank (*info), std::exception);
    // No request at all shows that the file is opened before anything is sent.
    EXPECT_EQ (server->getRequestCount(), 0u);
}

TEST_F (SoundbankDownloadTest, APartialFileThatCannotBeWrittenFailsAndIsNoCancellation)
{
    // A link to the always-full device: every write fails as on a full volume. The transfer
    // aborts itself, which its holders must not take for their own stop.
    addPackage (82, 600000);
    DownloadRecorder recorder;
    auto info = makeRequest (82, recorder);
    info->partFile = folder.getChildFile ("full.part");
    ASSERT_TRUE (juce::File ("/dev/full").createSymbolicLink (info->partFile, true));

    const auto token = api->downloadSoundBank (*info);
    ASSERT_TRUE (waitForFinish (recorder));
    ASSERT_EQ (recorder.finished.size(), 1u);
    // The text names the folder of the partial file as the user knows it, not the device that the
    // link leads to.
    EXPECT_EQ (recorder.finished[0], "Not enough free space on the disk for the download into "
                                         + folder.getFullPathName().quoted() + " (E06)");
    EXPECT_FALSE (token->isCancelled());
    // The link must still be there: the failed transfer neither deletes the partial file nor puts
    // another in its place.
    EXPECT_TRUE (info->partFile.isSymbolicLink());
}
} // namespace
