#pragma once

#include "downloader/webclient/Api.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

/** The facade's table of running package downloads and its stall check.

    Each entry holds the time of its registration or latest progress report and the slot of
    its cancellation token. A download is registered before its transfer starts and its token
    is put into the slot once the transfer has been handed to the HTTP library, so the finish
    of a transfer always finds its entry and a finished download can never be left behind to
    be timed out and queued again.

    Threads: the table and the listener list are used on the message thread only (the facade
    posts its bookkeeping there); only TokenSlot is shared with the download thread.
*/
class DownloadWatchdog
{
public:
    using Token = Api::SoundBankDownloadCancellationToken;
    using Clock = std::function<juce::int64()>;

    /** Where the token of a registered download arrives from the download thread. */
    class TokenSlot
    {
    public:
        void set (std::shared_ptr<Token> token); // null: the transfer never started
        bool isPending() const;
        std::shared_ptr<Token> get() const;

    private:
        mutable std::mutex lock;
        bool pending = true;
        std::shared_ptr<Token> token;
    };

    DownloadWatchdog (std::shared_ptr<ApiLog> log, Clock clock, juce::int64 stallLimitMs);

    void addListener (Api::Listener* listener);
    void removeListener (Api::Listener* listener);

    /** Registers a download whose token will arrive in the slot; its time is now. */
    void registerDownload (long long soundbankId, std::shared_ptr<TokenSlot> slot);
    /** Registers a download with its token at hand; its time is now. */
    void setCancellationToken (long long soundbankId, std::shared_ptr<Token> token);
    void notifyProgress (long long soundbankId);
    void notifyFinish (long long soundbankId);

    /** One pass: drops entries without a token or with a cancelled one, and cancels, logs and
        reports (in ascending id order) those whose last progress is older than the limit. */
    void check();

    bool isWatching (long long soundbankId) const;
    size_t getNumWatched() const;

private:
    struct RunningDownload
    {
        juce::int64 lastProgressTime = 0;
        std::shared_ptr<TokenSlot> slot; // null for an entry made by a progress report alone
    };

    std::shared_ptr<ApiLog> log;
    Clock clock;
    juce::int64 stallLimitMs;
    std::map<long long, RunningDownload> runningDownloads;
    juce::ListenerList<Api::Listener> listeners;
};
