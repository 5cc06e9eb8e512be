#include "downloader/webclient/SoundbankDownloader.h"

#include "downloader/webclient/ConnectionBreaker.h"

#include <juce_events/juce_events.h>

#include <cpprest/http_client.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <stdexcept>
#include <vector>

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

/** Transfer rate over the last 200 progress reports, in megabits per second. */
class SpeedWindow
{
public:
    float add (long long count, juce::int64 nowMs)
    {
        samples[next] = {count, nowMs};
        next = (next + 1) % samples.size();
        filled = std::min (filled + 1, samples.size());

        if (filled == 1)
            return 0.0f;
        const auto& reference = filled == samples.size() ? samples[next] : samples[0];
        const auto spanMs = nowMs - reference.timeMs;
        if (spanMs <= 0)
            return 0.0f; // many reports within one millisecond: no meaningful rate
        return static_cast<float> ((double)(count - reference.count) / 1000000.0 * 8.0 /
                                   ((double)spanMs / 1000.0));
    }

private:
    struct Sample
    {
        long long count = 0;
        juce::int64 timeMs = 0;
    };
    std::array<Sample, 200> samples{};
    size_t next = 0;
    size_t filled = 0;
};

constexpr size_t readChunkSize = 1024 * 1024;     // our reads from the body and file buffer
constexpr size_t transferPieceSize = 512 * 1024;  // the HTTP library's reads from the socket

/** The state of one transfer, shared by its continuations. The continuations run one after
    another, so the file and the speed window are touched by one thread at a time. */
struct Transfer
{
    Api::RecordReference record;
    long long soundbankId = 0;
    juce::File partFile;
    bool partFileExisted = false;
    long long resumeOffset = 0;
    std::shared_ptr<ApiLog> log;
    std::unique_ptr<juce::FileOutputStream> file;
    pplx::cancellation_token_source cancellation;
    std::shared_ptr<ConnectionBreaker> breaker;
    SpeedWindow speed;
    std::atomic<bool> reported{false};
    // Signalled once the partial file is closed for good (manual reset).
    std::shared_ptr<juce::WaitableEvent> ended = std::make_shared<juce::WaitableEvent> (true);

    ~Transfer() { end(); }

    /** Closes the partial file for good and tells the token's waiters. */
    void end()
    {
        file.reset();
        ended->signal();
    }

    bool isRecordAlive() const
    {
        return record.withRecord ([] (Api::SoundBankDownloadInfo&) {});
    }

    void closeFile (bool failed)
    {
        if (file == nullptr)
            return;
        file.reset();
        // A file made by this attempt that received nothing is not a partial download.
        if (failed && ! partFileExisted && partFile.getSize() == 0)
            partFile.deleteFile();
        end();
    }

    /** Posts the single end of the transfer, after closing the partial file. */
    void postFinished (const juce::String& text)
    {
        if (reported.exchange (true))
            return;
        breaker->release();
        closeFile (text.isNotEmpty());
        juce::MessageManager::callAsync (
            [reference = record, text]
            {
                reference.withRecord (
                    [&text] (Api::SoundBankDownloadInfo& info)
                    {
                        if (info.onFinished)
                            info.onFinished (text);
                    });
            });
    }

    void report (const CpprestHelpers::ApiErrorMessage& message)
    {
        const juce::String prefix = "[Api] ";
        if (message.technicalMessage.isEmpty())
            log->write (prefix + "Downloaded soundbank package (id: " + juce::String (soundbankId) +
                        ").");
        else
            log->write (prefix + "Error downloading soundbank package (id: " +
                        juce::String (soundbankId) + "): " + message.technicalMessage);
        postFinished (message.userMessage);
    }

    void postProgress (long long count)
    {
        const auto rate = speed.add (count, juce::Time::currentTimeMillis());
        juce::MessageManager::callAsync (
            [reference = record, bytes = count + resumeOffset, rate]
            {
                reference.withRecord (
                    [&] (Api::SoundBankDownloadInfo& info)
                    {
                        if (info.onProgress)
                            info.onProgress (bytes, rate);
                    });
            });
    }

    /** Reads the whole body, writing it to the partial file when asked to and dropping it
        otherwise. Returns the failure text of a body transfer that failed, else empty. */
    juce::String readBody (const web::http::http_response& response, bool writeToFile)
    {
        try
        {
            auto body = response.body().streambuf();
            std::vector<uint8_t> chunk (readChunkSize);
            long long received = 0;
            for (;;)
            {
                // A read waits until it can be filled whole, so ask for what has arrived, or
                // for one byte when nothing has: a stalled body must not hide its bytes.
                const auto wanted = std::clamp (body.in_avail(), size_t (1), chunk.size());
                auto count = body.getn (chunk.data(), wanted).get();
                if (count == 0)
                    break;
                // Take what else has arrived meanwhile in the same write and report.
                while (count < chunk.size() && body.in_avail() > 0)
                {
                    const auto more = std::min (body.in_avail(), chunk.size() - count);
                    count += body.getn (chunk.data() + count, more).get();
                }
                if (! writeToFile)
                    continue;
                if (! file->write (chunk.data(), count))
                {
                    cancellation.cancel();
                    throw std::runtime_error ("Cannot write to the partial file " +
                                              partFile.getFullPathName().toStdString());
                }
                received += static_cast<long long> (count);
                postProgress (received);
            }
            response.content_ready().get(); // raises when the body did not arrive whole
            if (writeToFile)
            {
                file->flush();
                if (file->getStatus().failed())
                    throw std::runtime_error (file->getStatus().getErrorMessage().toStdString());
            }
            return {};
        }
        catch (const std::exception& error)
        {
            auto text = juce::String::fromUTF8 (error.what()).trim();
            return text.isNotEmpty() ? text : juce::String ("Download failed");
        }
    }

    /** The error of an answer that is not a successful download. Its body never reaches the
        partial file, so the technical text stays the generic one. */
    static CpprestHelpers::ApiErrorMessage makeErrorMessage (const web::http::http_response& r)
    {
        CpprestHelpers::ApiErrorMessage message;
        message.statusCode = r.status_code();
        message.reasonPhrase = juce::String::fromUTF8 (r.reason_phrase().c_str());
        message.technicalMessage = "Internal server error";
        CpprestHelpers::finishApiErrorMessage (message, SoundbankDownloader::getStatusTexts());
        return message;
    }

    void handleResponse (const web::http::http_response& response)
    {
        if (! isRecordAlive())
        {
            end();
            return;
        }

        const auto status = response.status_code();
        const bool success = status >= 200 && status <= 299;
        const auto& headers = response.headers();
        const auto typeHeader = headers.find (web::http::header_names::content_type);
        const auto contentType = typeHeader != headers.end()
                                     ? juce::String::fromUTF8 (typeHeader->second.c_str())
                                     : juce::String();
        const bool packageType = contentType.startsWithIgnoreCase ("application/octet-stream");

        if (! success && packageType)
        {
            readBody (response, false); // a failed body leaves the generic text
            report (makeErrorMessage (response));
            return;
        }

        // A full answer to a request for the rest of the file replaces what the file holds.
        if (success && status != 206 && resumeOffset > 0)
        {
            file->setPosition (0);
            file->truncate();
            resumeOffset = 0;
        }

        const auto dispositionHeader = headers.find ("Content-Disposition");
        const auto fileName = SoundbankDownloader::parseFileName (
            dispositionHeader != headers.end()
                ? juce::String::fromUTF8 (dispositionHeader->second.c_str())
                : juce::String());
        const auto total = static_cast<long long> (headers.content_length()) + resumeOffset;
        record.withRecord (
            [&] (Api::SoundBankDownloadInfo& info)
            {
                if (info.onFileInfo)
                    info.onFileInfo (total, fileName);
            });

        if (const auto failure = readBody (response, success); failure.isNotEmpty())
        {
            postFinished (failure);
            return;
        }
        report (success ? CpprestHelpers::ApiErrorMessage() : makeErrorMessage (response));
    }
};
} // namespace

std::unique_ptr<Api::SoundBankDownloadCancellationToken>
SoundbankDownloader::download (Api::SoundBankDownloadInfo& info, ApiConfiguration& configuration,
                               std::shared_ptr<ApiLog> log)
{
    if (log == nullptr)
        log = ApiLog::makeFrameworkLog();

    const auto id = info.soundbankId;
    log->write ("[Api] Downloading soundbank package (id: " + juce::String (id) + ")...");

    auto transfer = std::make_shared<Transfer>();
    transfer->record = info.getReference();
    transfer->soundbankId = id;
    transfer->partFile = info.partFile;
    transfer->partFileExisted = info.partFile.existsAsFile();
    transfer->resumeOffset = transfer->partFileExisted ? info.partFile.getSize() : 0;
    transfer->log = log;

    web::http::http_request request (web::http::methods::GET);
    const auto path = "/downloader/1.0/download/" + std::to_string (info.serialRegistrationId) +
                      "/" + std::to_string (id);
    request.set_request_uri (web::uri_builder (path).to_uri());

    std::map<std::string, std::string> headers (configuration.getDefaultHeaders());
    headers["Accept"] = "application/octet-stream";
    headers["M-Api-Key"] = configuration.getApiKey ("M-Api-Key");
    headers["M-Api-Token"] = configuration.getApiKey ("M-Api-Token");
    headers["User-Agent"] = configuration.getUserAgent();
    if (transfer->partFileExisted)
    {
        log->write ("[Api] Soundbank package (id: " + juce::String (id) +
                    ") has partially been downloaded. Resuming from byte " +
                    juce::String (transfer->resumeOffset));
        headers["Range"] = "bytes=" + std::to_string (transfer->resumeOffset) + "-";
    }
    for (const auto& [name, value] : headers)
        request.headers().add (name, value);

    // Made before the file is opened: an invalid base URL raises here and leaves no file.
    // Packages are large: the library's default of 64 KiB per read costs about half the rate
    // on a fast link. Each piece is one progress report and restarts the HTTP time-out, so it
    // must arrive within a minute: 512 KiB does down to about 9 KB/s.
    auto httpConfig = configuration.getHttpConfig();
    if (httpConfig.is_default_chunksize())
        httpConfig.set_chunksize (transferPieceSize);
    const web::uri baseUrl (configuration.getBaseUrl());
    transfer->breaker = std::make_shared<ConnectionBreaker>();
    const bool breakerFollows = transfer->breaker->attachTo (httpConfig, baseUrl);
    web::http::client::http_client client (baseUrl, httpConfig);

    transfer->file = std::make_unique<juce::FileOutputStream> (info.partFile, readChunkSize);
    if (transfer->file->failedToOpen())
        throw std::runtime_error ("Cannot open the partial file " +
                                  info.partFile.getFullPathName().toStdString() + ": " +
                                  transfer->file->getStatus().getErrorMessage().toStdString());

    auto token = std::make_unique<DownloadCancellationTokenImpl> (transfer->ended);
    transfer->cancellation = token->getSource();

    // Cancelling a TLS transfer shuts its socket down through the breaker, so that the library
    // ends the transfer on its own network thread. Its own cancellation closes the socket from
    // the cancelling thread, racing a read in progress; it is only used where the breaker
    // cannot follow the connection (plain HTTP).
    auto requestToken = pplx::cancellation_token::none();
    if (breakerFollows)
        transfer->cancellation.get_token().register_callback (
            [weak = std::weak_ptr<ConnectionBreaker> (transfer->breaker)]
            {
                if (auto breaker = weak.lock())
                    breaker->breakConnection();
            });
    else
        requestToken = transfer->cancellation.get_token();

    // One continuation for every outcome of the request, so that no failure goes unobserved.
    client.request (request, requestToken)
        .then (
            [transfer] (pplx::task<web::http::http_response> task)
            {
                try
                {
                    const auto response = task.get();
                    transfer->handleResponse (response);
                }
                catch (const std::exception& error)
                {
                    auto text = juce::String::fromUTF8 (error.what()).trim();
                    transfer->postFinished (text.isNotEmpty() ? text
                                                               : juce::String ("Download failed"));
                }
                catch (...)
                {
                    transfer->postFinished ("Download failed");
                }
            });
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
    };
    return texts;
}
