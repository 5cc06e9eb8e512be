#include "downloader/webclient/SoundbankDownloader.h"

#include "downloader/webclient/PackageTransfer.h"

#include <atomic>

using org::openapitools::client::api::ApiConfiguration;

namespace
{
/** The token of one transfer: a cancellation source made for it alone. Destroying the token
    releases the source without cancelling the transfer. */
class DownloadCancellationTokenImpl final : public Api::SoundBankDownloadCancellationToken
{
public:
    explicit DownloadCancellationTokenImpl (std::shared_ptr<juce::WaitableEvent> endedEvent)
        : ended (std::move (endedEvent))
    {
    }

    void cancel() override
    {
        cancelledByHolder = true;
        source.cancel();
    }
    // The transfer also cancels the source itself when it fails (a partial file that cannot be
    // written); that is a failure to report, not a stop by a holder.
    bool isCancelled() const override { return cancelledByHolder; }
    bool waitForEnd (int timeoutMs) const override { return ended->wait (timeoutMs); }
    pplx::cancellation_token_source getSource() const { return source; }

private:
    pplx::cancellation_token_source source;
    std::atomic<bool> cancelledByHolder { false };
    std::shared_ptr<juce::WaitableEvent> ended;
};

// The HTTP library's reads from the socket. Packages are large: the library's default of
// 64 KiB per read costs about half the rate on a fast link. Each piece is one progress report
// and restarts the HTTP time-out, so it must arrive within a minute: 512 KiB does down to
// about 9 KB/s.
constexpr size_t transferPieceSize = 512 * 1024;
} // namespace

std::unique_ptr<Api::SoundBankDownloadCancellationToken>
SoundbankDownloader::download (Api::SoundBankDownloadInfo& info, ApiConfiguration& configuration,
                               std::shared_ptr<ApiLog> log)
{
    if (log == nullptr)
        log = ApiLog::makeFrameworkLog();

    const auto id = info.soundbankId;
    log->write ("[Api] Downloading soundbank package (id: " + juce::String (id) + ")...");

    auto transfer = std::make_shared<PackageTransfer> (info.getReference(), id, info.partFile, log);

    std::map<std::string, std::string> headers (configuration.getDefaultHeaders());
    headers["Accept"] = "application/octet-stream";
    headers["M-Api-Key"] = configuration.getApiKey ("M-Api-Key");
    headers["M-Api-Token"] = configuration.getApiKey ("M-Api-Token");
    headers["User-Agent"] = configuration.getUserAgent();
    if (info.partFile.existsAsFile())
    {
        log->write ("[Api] Soundbank package (id: " + juce::String (id) +
                    ") has partially been downloaded. Resuming from byte " +
                    juce::String (transfer->getResumeOffset()));
        headers["Range"] = "bytes=" + std::to_string (transfer->getResumeOffset()) + "-";
    }

    auto httpConfig = configuration.getHttpConfig();
    if (httpConfig.is_default_chunksize())
        httpConfig.set_chunksize (transferPieceSize);
    transfer->setRequest (std::move (headers), httpConfig);

    // Made before the file is opened: an invalid base URL raises here and leaves no file.
    auto firstHop = transfer->prepareHop (web::uri (configuration.getBaseUrl()));
    const auto path = "/downloader/1.0/download/" + std::to_string (info.serialRegistrationId) +
                      "/" + std::to_string (id);
    const auto resource = web::uri_builder (path).to_uri();

    transfer->openPartFile();

    auto token = std::make_unique<DownloadCancellationTokenImpl> (transfer->getEndedEvent());
    transfer->connectCancellation (token->getSource());
    transfer->send (std::move (firstHop), resource, true);
    return token;
}

juce::String SoundbankDownloader::parseFileName (const juce::String& contentDisposition)
{
    const auto parameters = contentDisposition.contains (";")
                                ? contentDisposition.fromFirstOccurrenceOf (";", false, false)
                                : juce::String();
    const auto value = parameters.contains ("=")
                           ? parameters.fromFirstOccurrenceOf ("=", false, false)
                           : juce::String();
    return value.trim().trimCharactersAtStart ("\"").trimCharactersAtEnd ("\"");
}

const CpprestHelpers::StatusTexts& SoundbankDownloader::getStatusTexts()
{
    static const CpprestHelpers::StatusTexts texts{
        {0, "Internal server error ({statusCode})"},
        {401, "Customer not found."},
        {404, "The serial or soundbank could not be found."},
        {410, "The download file was not found on the server, the soundbank is invalid or the "
              "mapping between customer, product and soundbank is erranous."},
        {423, "The soundbank cannot be downloaded because it is marked as not dowloadable."},
        {429, "Too many requests: please try again {retryAfter} (D08)"},
    };
    return texts;
}
