#include "tests/downloader/WebClientFixture.h"
#include "tests/downloader/standin/StandInService.h"

#include <atomic>

#include <gtest/gtest.h>

using kestrova::standin::StandInServer;
using kestrova::standin::StandInService;

namespace
{
TEST (StandInServer, StopsItselfOnceIdleAndServesOnLoopbackOnly)
{
    StandInServer::Options options;
    options.idleLimit = std::chrono::milliseconds (50);
    StandInServer server (nullptr, options);
    // With position 0, rfind can match at the very start or not at all, so this is a "starts with"
    // check: another host gives npos, not 0.
    EXPECT_EQ (server.getBaseUrl().rfind ("https://127.0.0.1:", 0), 0u);
    EXPECT_GT (server.getPort(), 0);

    server.waitUntilStopped(); // returns only because the idle limit ended the server
    EXPECT_FALSE (server.isRunning());
}

TEST (StandInService, DecodesFormBodiesAsBrowsersEncodeThem)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // In the third case the plus becomes a space, while %2b becomes a literal plus, so the plus
    // signs must not be replaced after percent-decoding. %zz is not hexadecimal and stays as it
    // is, as does the lone % that ends the fourth case. An empty body gives no pairs at all, not
    // one empty pair.
    const std::pair<std::string, Pairs> cases[] = {
        { "", {} },
        { "a=1&b=", { { "a", "1" }, { "b", "" } } },
        { "x+y=%41%2b%zz&flag", { { "x y", "A+%zz" }, { "flag", "" } } },
        { "k=%C3%BC%", { { "k", "\xc3\xbc%" } } },
    };
    for (const auto& [body, expected] : cases)
    {
        SCOPED_TRACE (body);
        EXPECT_EQ (StandInService::decodeForm (body), expected);
    }
}
} // namespace

namespace
{
class StandInDownload : public kestrova::test::WebClientFixture
{
protected:
    struct Result
    {
        int status = 0;
        std::string body;
        std::string contentRange;
        std::string contentDisposition;
        int progressReports = 0;
        // Set when the headers arrived but the body could not be read to its end; body then stays
        // empty.
        bool bodyFailed = false;
    };

    // Blocks until the response is complete. The target is a path from the server's root and so
    // spells out "/rest", which the base URL used here lacks. A failure before the headers arrive
    // is thrown to the caller.
    Result get (const std::string& target, const std::optional<std::string>& range,
                bool withKeys = true)
    {
        web::http::client::http_client http (web::uri (server->getBaseUrl()),
                                             configuration->getHttpConfig());
        web::http::http_request request (web::http::methods::GET);
        request.set_request_uri (web::uri (target));
        if (withKeys)
        {
            request.headers().add ("M-Api-Key", service->getAccount().apiKey);
            request.headers().add ("M-Api-Token", service->getAccount().apiToken);
        }
        if (range)
            request.headers().add ("Range", *range);

        // Shared with the progress handler, which the library may call on its own threads, hence
        // the atomic.
        auto reports = std::make_shared<std::atomic<int>> (0);
        request.set_progress_handler (
            [reports] (web::http::message_direction::direction direction, uint64_t)
            {
                if (direction == web::http::message_direction::download)
                    ++*reports;
            });

        Result result;
        const auto response = http.request (request).get();
        result.status = response.status_code();
        result.contentRange = response.headers().has ("Content-Range")
                                  ? response.headers().find ("Content-Range")->second
                                  : "";
        result.contentDisposition = response.headers().has ("Content-Disposition")
                                        ? response.headers().find ("Content-Disposition")->second
                                        : "";
        // The task above ends once the headers are in, so a connection lost during the body shows
        // up here.
        try
        {
            const auto bytes = response.extract_vector().get();
            result.body.assign (bytes.begin(), bytes.end());
        }
        catch (const std::exception&)
        {
            result.bodyFailed = true;
        }
        result.progressReports = reports->load();
        return result;
    }
};

TEST_F (StandInDownload, ServesPackagesWithRangesInPiecesAndBreaksWhenTold)
{
    const std::string content = "0123456789abcdef";
    using Package = kestrova::standin::StandInService::Package;
    const Package whole { 7, 11, content, "pack.zip" };
    Package pieces { 7, 12, content, "pieces.zip" };
    // The ranged request below leaves 15 of the 16 bytes, which makes five pieces of 3.
    pieces.chunkSize = 3;
    pieces.chunkDelay = std::chrono::milliseconds (1);
    service->addPackage (whole);
    service->addPackage (pieces);

    const auto full = get ("/rest/downloader/1.0/download/7/11", std::nullopt);
    EXPECT_EQ (full.status, 200);
    EXPECT_EQ (full.body, content);
    EXPECT_EQ (full.contentDisposition, "attachment; filename=\"pack.zip\"");

    // Offset 10 of 16 bytes leaves offsets 10 to 15, six bytes; the end in Content-Range is
    // inclusive.
    const auto resumed = get ("/rest/downloader/1.0/download/7/11", "bytes=10-");
    EXPECT_EQ (resumed.status, 206);
    EXPECT_EQ (resumed.body, "abcdef");
    EXPECT_EQ (resumed.contentRange, "bytes 10-15/16");

    // The last valid offset is 15, so 16 is the first one that cannot be served.
    EXPECT_EQ (get ("/rest/downloader/1.0/download/7/11", "bytes=16-").status, 416);
    EXPECT_EQ (get ("/rest/downloader/1.0/download/7/11", std::nullopt, false).status, 401);
    EXPECT_EQ (get ("/rest/downloader/1.0/download/7/99", std::nullopt).status, 404);

    const auto chunked = get ("/rest/downloader/1.0/download/7/12", "bytes=1-");
    EXPECT_EQ (chunked.body, content.substr (1));
    // Not an exact count, as the network may merge pieces on their way.
    EXPECT_GT (chunked.progressReports, 1);

    kestrova::standin::ScriptedReply broken;
    broken.contentType = "application/octet-stream";
    broken.body = content;
    broken.chunkSize = 4;
    broken.closeAfterBodyBytes = 8;
    // Takes the place of the registered package for one request and closes after 8 of the 16
    // bytes, two pieces of 4.
    server->scriptOnce ("GET", "/rest/downloader/1.0/download/7/11", broken);
    EXPECT_TRUE (get ("/rest/downloader/1.0/download/7/11", std::nullopt).bodyFailed);
}
} // namespace
