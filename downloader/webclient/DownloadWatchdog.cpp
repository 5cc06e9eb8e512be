/*
 * Finds downloads that have stopped making progress and cancels them. Registration and progress
 * reports stamp an entry with the clock, a finish removes it, and check() compares the stamps with
 * the stall limit. The token comes through a slot that another thread may fill later, so check()
 * leaves an entry alone until its slot has been set.
 */
#include "downloader/webclient/DownloadWatchdog.h"

#include <vector>

void DownloadWatchdog::TokenSlot::set (std::shared_ptr<Token> newToken)
{
    // Token and flag change under one lock, so a reader that has seen isPending() return false
    // gets the final token from get().
    std::lock_guard guard (lock);
    token = std::move (newToken);
    pending = false;
}

bool DownloadWatchdog::TokenSlot::isPending() const
{
    std::lock_guard guard (lock);
    return pending;
}

std::shared_ptr<DownloadWatchdog::Token> DownloadWatchdog::TokenSlot::get() const
{
    std::lock_guard guard (lock);
    return token;
}

DownloadWatchdog::DownloadWatchdog (std::shared_ptr<ApiLog> logToUse, Clock clockToUse,
                                    juce::int64 limit)
    : log (std::move (logToUse)), clock (std::move (clockToUse)), stallLimitMs (limit)
{
}

void DownloadWatchdog::addListener (Api::Listener* listener)
{
    // The list holds a plain pointer, so a listener must be removed before it is destroyed.
    listeners.add (listener);
}

void DownloadWatchdog::removeListener (Api::Listener* listener)
{
    listeners.remove (listener);
}

void DownloadWatchdog::registerDownload (long long soundbankId, std::shared_ptr<TokenSlot> slot)
{
    // Registering an id again replaces its time and slot; the old token is not cancelled.
    auto& entry = runningDownloads[soundbankId];
    entry.lastProgressTime = clock();
    entry.slot = std::move (slot);
}

void DownloadWatchdog::setCancellationToken (long long soundbankId, std::shared_ptr<Token> token)
{
    auto slot = std::make_shared<TokenSlot>();
    slot->set (std::move (token));
    registerDownload (soundbankId, std::move (slot));
}

void DownloadWatchdog::notifyProgress (long long soundbankId)
{
    // An unknown id gets an entry without a slot here, which the next check() drops without a
    // report.
    runningDownloads[soundbankId].lastProgressTime = clock();
}

void DownloadWatchdog::notifyFinish (long long soundbankId)
{
    runningDownloads.erase (soundbankId);
}

void DownloadWatchdog::check()
{
    const auto now = clock();
    // With a limit of 30000 ms and a clock at 100000, this is 70000: progress at 70000 still
    // counts, progress at 69999 is a stall.
    const auto limit = now - stallLimitMs;
    if (runningDownloads.empty())
        return;

    std::vector<long long> finished;
    for (const auto& [id, entry] : runningDownloads)
    {
        // A token still on its way from the download thread: the transfer is being started.
        if (entry.slot != nullptr && entry.slot->isPending())
            continue;

        const auto token = entry.slot != nullptr ? entry.slot->get() : nullptr;
        if (token == nullptr || token->isCancelled())
        {
            // Only noted here, since erasing the current element would invalidate the loop's
            // iterator.
            finished.push_back (id);
        }
        else if (entry.lastProgressTime < limit)
        {
            log->write ("[API] Time out for stuck download (" + juce::String (id) + ")");
            token->cancel();
            finished.push_back (id);
            listeners.call ([id = id] (Api::Listener& l) { l.downloadTimedOut (id); });
        }
    }

    for (auto id : finished)
        runningDownloads.erase (id);
}

bool DownloadWatchdog::isWatching (long long soundbankId) const
{
    return runningDownloads.count (soundbankId) > 0;
}

size_t DownloadWatchdog::getNumWatched() const
{
    return runningDownloads.size();
}
