#pragma once

#include "downloader/webclient/Api.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "downloader/webclient/CpprestHelpers.h"

#include <memory>

/** Downloads one soundbank package into its partial file, resuming from the file's size with
    "Range: bytes=N-", and reports through the request record's callbacks: the total size and
    file name once the headers are in (HTTP task thread), progress with a speed and the single
    end of the transfer (message thread; empty text on success, else the user text).

    Only the body of a successful (2xx) answer reaches the partial file: a full answer to a
    request that asked for a range restarts the file from zero, and the body of any other
    answer is read and dropped, leaving the file as it was. Only a 2xx answer is a success.
    The file is closed before onFinished is posted.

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
