#pragma once

#include "downloader/webclient/Api.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "downloader/webclient/CpprestHelpers.h"

#include <memory>

/** Downloads one soundbank package into its partial file, resuming from the file's size with
    "Range: bytes=N-", and reports through the request record's callbacks: the total size and
    file name once the headers of the package's answer are in (HTTP task thread), progress with
    a speed and the single end of the transfer (message thread; empty text on success, else the
    user text).

    Only a successful (2xx) answer is the package: its body alone reaches the partial file, and
    only its size is announced through onFileInfo (the body's length plus the bytes already in
    the file, else a 206 answer's Content-Range total, else 0 for a size the answer does not
    tell). A full answer to a request that asked for a range restarts the file from zero; the
    body of any other answer is read and dropped, leaving the file as it was. The file is
    closed before onFinished is posted.

    Redirects are followed only to https addresses, at most RedirectRules::maxHops of them,
    and the api key and token are sent to none of them: they go to the configured service
    only. A stall past the HTTP time-out ends in a text that says after how long.

    Every deferred step reaches the record through Api::RecordReference and does nothing once
    it is gone; the transfer itself goes on until it ends or its token is cancelled.
*/
class SoundbankDownloader
{
public:
    /** Starts the transfer and returns once the request is with the HTTP library. Raises,
        sending nothing, when the partial file cannot be opened or the URL is not valid. */
    static std::unique_ptr<Api::SoundBankDownloadCancellationToken>
    download (Api::SoundBankDownloadInfo& info,
              org::openapitools::client::api::ApiConfiguration& configuration,
              std::shared_ptr<ApiLog> log);

    /** The file name of a Content-Disposition value: the text after the first ";", then after
        the first "=" of that, trimmed, without leading or trailing quotation marks. */
    static juce::String parseFileName (const juce::String& contentDisposition);

    /** User texts of the download's error statuses. */
    static const CpprestHelpers::StatusTexts& getStatusTexts();
};
