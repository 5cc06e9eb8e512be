#include "downloader/webclient/PackageTransfer.h"

#include "downloader/webclient/RedirectRules.h"
#include "downloader/webclient/SoundbankDownloader.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace
{
constexpr size_t readChunkSize = 1024 * 1024; // our reads from the body and the file buffer

/** A failure of our own side of the transfer: the partial file cannot be written. */
class PartFileError : public std::runtime_error
{
public:
    PartFileError (const std::string& text, bool diskIsFull)
        : std::runtime_error (text), diskFull (diskIsFull)
    {
    }

    const bool diskFull;
};

PartFileError describeWriteFailure (const juce::File& partFile, const CheckedFileWriter& writer)
{
    return PartFileError ("Cannot write to the partial file " +
                              partFile.getFullPathName().toStdString() + ": " +
                              writer.getErrorText().toStdString(),
                          writer.isDiskFull());
}

bool isCredentialHeader (const std::string& name)
{
    return name == "M-Api-Key" || name == "M-Api-Token";
}

juce::String findResponseHeader (const web::http::http_response& response,
                                 const std::string& name)
{
    const auto& headers = response.headers();
    const auto found = headers.find (name);
    return found != headers.end() ? juce::String::fromUTF8 (found->second.c_str()) : juce::String();
}

/** A byte count of a Content-Range: decimal digits only, at most 18 of them (so that it
    fits), else -1. */
long long parseByteCount (const juce::String& digits)
{
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 18)
        return -1;
    return digits.getLargeIntValue();
}

/** The first byte of a Content-Range "bytes <first>-<last>/<total>", or -1 when the value is
    not of that form. */
long long findRangeStart (const juce::String& contentRange)
{
    const auto value = contentRange.trim();
    if (! value.startsWithIgnoreCase ("bytes "))
        return -1;
    return parseByteCount (value.substring (6).trimStart().upToFirstOccurrenceOf ("-", false, false).trim());
}

/** The package's whole size as the answer announces it: the body's length plus what the
    partial file holds, else the total of a Content-Range ("bytes 100-199/200"); 0 when the
    answer says nothing about it. */
long long findAnnouncedTotal (const web::http::http_response& response, long long resumeOffset)
{
    if (response.headers().has (web::http::header_names::content_length))
        return static_cast<long long> (response.headers().content_length()) + resumeOffset;

    const auto range = findResponseHeader (response, "Content-Range").trim();
    if (response.status_code() == 206 && range.startsWithIgnoreCase ("bytes "))
        return std::max (0LL, parseByteCount (range.fromLastOccurrenceOf ("/", false, false).trim()));
    return 0;
}
} // namespace

PackageTransfer::PackageTransfer (Api::RecordReference recordToReach, long long id,
                                  juce::File partFileToWrite, std::shared_ptr<ApiLog> logToUse)
    : record (std::move (recordToReach)), soundbankId (id), partFile (std::move (partFileToWrite)),
      log (std::move (logToUse))
{
    partFileExisted = partFile.existsAsFile();
    resumeOffset = partFileExisted ? partFile.getSize() : 0;
}

PackageTransfer::~PackageTransfer()
{
    end();
}

void PackageTransfer::setRequest (std::map<std::string, std::string> requestHeaders,
                                  web::http::client::http_client_config config)
{
    headers = std::move (requestHeaders);
    httpConfig = RedirectRules::withoutFollowing (std::move (config));
}

PackageTransfer::Hop PackageTransfer::prepareHop (const web::uri& base)
{
    auto config = httpConfig;
    auto hopBreaker = std::make_shared<ConnectionBreaker>();
    const bool follows = hopBreaker->attachTo (config, base);
    return {base, web::http::client::http_client (base, config), std::move (hopBreaker), follows};
}

void PackageTransfer::openPartFile()
{
    file = std::make_unique<CheckedFileWriter> (partFile, CheckedFileWriter::Mode::append,
                                                readChunkSize);
    if (! file->openedOk())
        throw std::runtime_error ("Cannot open the partial file " +
                                  partFile.getFullPathName().toStdString() + ": " +
                                  file->getErrorText().toStdString());
}

void PackageTransfer::connectCancellation (pplx::cancellation_token_source source)
{
    cancellation = std::move (source);
    // Cancelling a TLS transfer shuts its socket down through the hop's breaker, so that the
    // library ends the transfer on its own network thread. The library's own cancellation
    // closes the socket from the cancelling thread, racing a read in progress; it is only
    // used where no breaker can follow the connection (plain HTTP).
    cancellation.get_token().register_callback (
        [weak = weak_from_this()]
        {
            if (auto self = weak.lock())
                self->breakConnection();
        });
}

void PackageTransfer::breakConnection()
{
    std::lock_guard guard (breakerLock);
    cancelRequested = true;
    if (breaker != nullptr)
        breaker->breakConnection();
}

void PackageTransfer::send (Hop hop, const web::uri& resource, bool withKeys)
{
    web::http::http_request request (web::http::methods::GET);
    request.set_request_uri (resource);
    for (const auto& [name, value] : headers)
        if (withKeys || ! isCredentialHeader (name))
            request.headers().add (name, value);

    {
        std::lock_guard guard (breakerLock);
        if (breaker != nullptr)
            breaker->release();
        breaker = hop.breaker;
        if (cancelRequested)
            breaker->breakConnection();
    }
    requestAddress = RedirectRules::join (hop.base, resource);
    if (withKeys)
    {
        startBase = hop.base;
        startResource = resource;
    }
    const auto token =
        hop.breakerFollows ? pplx::cancellation_token::none() : cancellation.get_token();

    // One continuation for every outcome of the request, so that no failure goes unobserved.
    hop.client.request (request, token)
        .then (
            [self = shared_from_this()] (pplx::task<web::http::http_response> task)
            {
                try
                {
                    const auto response = task.get();
                    self->handleResponse (response);
                }
                catch (const std::exception& error)
                {
                    self->postFinished (self->describeFailure (error, false));
                }
                catch (...)
                {
                    self->postFinished (self->describeFailure (std::runtime_error ("unknown failure"), false));
                }
            });
}

void PackageTransfer::end()
{
    file.reset();
    ended->signal();
}

bool PackageTransfer::isRecordAlive() const
{
    return record.withRecord ([] (Api::SoundBankDownloadInfo&) {});
}

void PackageTransfer::closeFile (bool failed)
{
    if (file == nullptr)
        return;
    file.reset();
    // A file made by this attempt that received nothing is not a partial download.
    if (failed && ! partFileExisted && partFile.getSize() == 0)
        partFile.deleteFile();
    end();
}

void PackageTransfer::postFinished (const juce::String& text)
{
    if (reported.exchange (true))
        return;
    {
        std::lock_guard guard (breakerLock);
        if (breaker != nullptr)
            breaker->release();
    }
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

void PackageTransfer::report (const CpprestHelpers::ApiErrorMessage& message)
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

void PackageTransfer::refuse (const juce::String& logText, const juce::String& userText)
{
    CpprestHelpers::ApiErrorMessage message;
    message.technicalMessage = logText;
    message.userMessage = userText;
    report (message);
}

void PackageTransfer::postProgress (long long count)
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

juce::String PackageTransfer::describeFailure (const std::exception& error, bool duringBody) const
{
    // The library's own words ("Failed to read response body", "Retrieving message chunk
    // header") go to the log; the user reads what happened. A stop or a stall cut-off is no
    // failure worth a line.
    bool stopped = false;
    {
        std::lock_guard guard (breakerLock);
        stopped = cancelRequested;
    }
    if (! stopped)
        log->write ("[Api] Error downloading soundbank package (id: " + juce::String (soundbankId)
                    + "): " + juce::String::fromUTF8 (error.what()).trim());

    if (CpprestHelpers::isTimeout (error))
        return "The download timed out after " +
               juce::String (httpConfig.timeout<std::chrono::seconds>().count()) +
               " seconds without data (D07)";
    if (const auto* partFileError = dynamic_cast<const PartFileError*> (&error))
        return partFileError->diskFull
                   ? "Not enough free space on the disk for the download into "
                         + partFile.getParentDirectory().getFullPathName().quoted() + " (E06)"
                   : juce::String ("Cannot write the download into the soundbank folder (E05)");
    return duringBody ? "The connection to the server broke off during the download (D11)"
                      : "The connection to the server failed (D10)";
}

juce::String PackageTransfer::readBody (const web::http::http_response& response,
                                        bool writeToFile)
{
    try
    {
        auto body = response.body().streambuf();
        std::vector<uint8_t> chunk (readChunkSize);
        long long received = 0;
        for (;;)
        {
            // A read waits until it can be filled whole, so ask for what has arrived, or for
            // one byte when nothing has: a stalled body must not hide its bytes.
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
                throw describeWriteFailure (partFile, *file);
            }
            received += static_cast<long long> (count);
            postProgress (received);
        }
        response.content_ready().get(); // raises when the body did not arrive whole
        // On the disk before it is unpacked; a file system that allocates late says only
        // now that it is full.
        if (writeToFile && ! file->sync())
            throw describeWriteFailure (partFile, *file);
        return {};
    }
    catch (const PartFileError& error)
    {
        return describeFailure (error, true);
    }
    catch (const std::exception& error)
    {
        // The body's own failure tells best what happened (a time-out); a read of the
        // stream may only have seen it closed.
        try
        {
            response.content_ready().get();
        }
        catch (const std::exception& bodyError)
        {
            return describeFailure (bodyError, true);
        }
        catch (...)
        {
        }
        return describeFailure (error, true);
    }
}

CpprestHelpers::ApiErrorMessage
PackageTransfer::makeErrorMessage (const web::http::http_response& r) const
{
    // The body of such an answer never reaches the partial file, so the technical text
    // stays the generic one.
    CpprestHelpers::ApiErrorMessage message;
    message.statusCode = r.status_code();
    message.reasonPhrase = juce::String::fromUTF8 (r.reason_phrase().c_str());
    message.retryAfter = findResponseHeader (r, "Retry-After");
    message.technicalMessage = "Internal server error";
    CpprestHelpers::finishApiErrorMessage (message, SoundbankDownloader::getStatusTexts());
    return message;
}

void PackageTransfer::dropResponse (const web::http::http_response& response)
{
    // Nothing of the answer is wanted: its connection goes at once, and the end of its body
    // is observed so that its failure is never left unobserved.
    {
        std::lock_guard guard (breakerLock);
        breaker->breakConnection();
    }
    response.content_ready().then (
        [] (pplx::task<web::http::http_response> done)
        {
            try
            {
                done.wait();
            }
            catch (...)
            {
            }
        });
}

void PackageTransfer::startOver (const juce::String& contentRange)
{
    const auto logText = "partial answer from another byte than the " + juce::String (resumeOffset)
                         + " asked for (Content-Range: " + contentRange + ")";
    if (resumeOffset == 0 || startedOver)
    {
        refuse (logText, "The server sent another part of the package than asked for (D12)");
        return;
    }

    log->write ("[Api] Soundbank package (id: " + juce::String (soundbankId) + "): " + logText
                + "; downloading it again from the start");
    startedOver = true;
    file->truncate();
    resumeOffset = 0;
    headers.erase ("Range");
    hops = 0;
    try
    {
        send (prepareHop (startBase), startResource, true);
    }
    catch (const std::exception& error)
    {
        postFinished (describeFailure (error, false));
    }
}

void PackageTransfer::followRedirect (const web::uri& target)
{
    if (target.is_empty() || juce::String (target.scheme()).toLowerCase() != "https")
    {
        refuse ("redirect to an address that is not https refused: " +
                    juce::String (RedirectRules::describeOrigin (target)),
                "The server redirected the download to an address that is not secure (D05)");
        return;
    }
    if (++hops > RedirectRules::maxHops)
    {
        refuse ("more than " + juce::String (RedirectRules::maxHops) + " redirects",
                "The server redirected the download too many times (D06)");
        return;
    }

    const auto origin = RedirectRules::getOrigin (target);
    log->write ("[Api] Soundbank package (id: " + juce::String (soundbankId) +
                ") is redirected to " + juce::String (RedirectRules::describeOrigin (target)));
    try
    {
        send (prepareHop (origin), RedirectRules::getResource (target), false);
    }
    catch (const std::exception& error)
    {
        postFinished (describeFailure (error, false));
    }
}

void PackageTransfer::handleResponse (const web::http::http_response& response)
{
    if (! isRecordAlive())
    {
        end();
        return;
    }

    if (const auto target = RedirectRules::findTarget (response, requestAddress))
    {
        dropResponse (response);
        followRedirect (*target);
        return;
    }

    // A partial answer must start where the request asked: appended from another byte, it
    // would make a file that no package is. It is refused, and the transfer starts over once.
    if (response.status_code() == 206)
    {
        const auto range = findResponseHeader (response, "Content-Range");
        if (range.isNotEmpty() && findRangeStart (range) != resumeOffset)
        {
            dropResponse (response);
            startOver (range);
            return;
        }
    }

    const auto status = response.status_code();
    if (status < 200 || status > 299)
    {
        // Not the package: its body never reaches the partial file, and its size is not the
        // package's, so nothing is announced.
        readBody (response, false); // a failed body leaves the generic text
        report (makeErrorMessage (response));
        return;
    }

    // A full answer to a request for the rest of the file replaces what the file holds.
    if (status != 206 && resumeOffset > 0)
    {
        file->truncate();
        resumeOffset = 0;
    }

    const auto fileName = SoundbankDownloader::parseFileName (
        findResponseHeader (response, "Content-Disposition"));
    const auto total = findAnnouncedTotal (response, resumeOffset);
    record.withRecord (
        [&] (Api::SoundBankDownloadInfo& info)
        {
            if (info.onFileInfo)
                info.onFileInfo (total, fileName);
        });

    if (const auto failure = readBody (response, true); failure.isNotEmpty())
    {
        postFinished (failure);
        return;
    }
    report (CpprestHelpers::ApiErrorMessage());
}
