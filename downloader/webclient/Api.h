#pragma once

#include "downloader/webclient/ApiLog.h"
#include "downloader/webclient/ApiRoot.h"
#include "downloader/webclient/UserProduct.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace org::openapitools::client::api
{
class ApiConfiguration;
}

/** The downloader's single entry point to the publisher's web service: login, logout, the
    api keys, the product list and soundbank package downloads, with a watchdog that cancels
    downloads that have made no progress for longer than the HTTP time-out plus one second.

    Lifecycle: the application creates one Api on the message thread at start-up and destroys
    it there at exit. Destruction waits for a login or product listing that is running on the
    pool; callbacks still queued for the message thread then only reach their callers.
    Threads: every operation but downloadSoundBank is called on the message thread;
    downloadSoundBank is called on the download thread. Every callback arrives on the message
    thread, through juce::MessageManager::callAsync, never from inside the call itself, except
    SoundBankDownloadInfo::onFileInfo, which runs on an HTTP task thread.
*/
class Api
{
public:
    enum class LoginResult
    {
        success = 0,
        invalidCredentials = 1, // the token request was answered with HTTP status 401
        failed = 2
    };

    struct ApiKeys
    {
        juce::String apiKey;
        juce::String apiToken;
    };

    /** Told on the message thread when the watchdog has cancelled a stalled download. */
    class Listener
    {
    public:
        virtual void downloadTimedOut (long long soundbankId) { juce::ignoreUnused (soundbankId); }

    protected:
        ~Listener() = default;
    };

    /** Stops one package transfer. Any thread. */
    class SoundBankDownloadCancellationToken
    {
    public:
        virtual ~SoundBankDownloadCancellationToken() = default;
        virtual void cancel() = 0;
        /** True once a holder (the caller or the watchdog) has called cancel(); a transfer
            that ended on an error of its own is not cancelled. */
        virtual bool isCancelled() const = 0;
        /** Waits up to the time (-1: without limit) for the transfer to have ended, that is to
            have closed its partial file for good; true once it has. A cancelled transfer may
            still append a piece before it ends, so a new transfer of the same file waits for
            this first. Never call it on the message thread: the end may be posted there. */
        virtual bool waitForEnd (int timeoutMs) const = 0;
    };

    class SoundBankDownloadInfo;

    /** How a transfer reaches its request record: a weak reference whose check and call
        happen under the record's lock, so the record cannot be destroyed on another thread
        while one of its callbacks runs. Copyable; any thread. */
    class RecordReference
    {
    public:
        RecordReference() = default;

        /** Runs the function with the record while holding its lock; false when it is gone. */
        bool withRecord (const std::function<void (SoundBankDownloadInfo&)>& function) const;

    private:
        friend class SoundBankDownloadInfo;
        struct Anchor
        {
            std::recursive_mutex lock;
            SoundBankDownloadInfo* record = nullptr;
        };
        explicit RecordReference (std::shared_ptr<Anchor> a) : anchor (std::move (a)) {}
        std::shared_ptr<Anchor> anchor;
    };

    /** One package download request. The caller owns it and keeps it alive until onFinished
        has run or it has given the transfer up; callbacks of a transfer that arrive after the
        record is gone are dropped. A derived record calls detachFromTransfers() first in its
        own destructor, so that no callback runs while its own members are destroyed.
        A copy is a new record with the same values, unknown to the copied record's transfers. */
    class SoundBankDownloadInfo
    {
    public:
        SoundBankDownloadInfo();
        SoundBankDownloadInfo (const SoundBankDownloadInfo& other);
        SoundBankDownloadInfo& operator= (const SoundBankDownloadInfo& other);
        virtual ~SoundBankDownloadInfo();

        /** Cuts the record off from every transfer, waiting for a callback that runs now. */
        void detachFromTransfers();

        RecordReference getReference() const { return RecordReference (anchor); }

        long long soundbankId = 0;
        long long serialRegistrationId = 0;
        juce::File partFile; // the body is appended to it; its size is the resume offset

        /** HTTP task thread: the package's total size in bytes and the server's file name. */
        std::function<void (long long, juce::String)> onFileInfo;
        /** Message thread: bytes in the partial file so far, rate in megabits per second. */
        std::function<void (long long, float)> onProgress;
        /** Message thread, once: empty on success, else the user text of the error. */
        std::function<void (juce::String)> onFinished;

    private:
        std::shared_ptr<RecordReference::Anchor> anchor;
    };

    /** What the facade is built with; the defaults are those of the shipped program. */
    struct Setup
    {
        std::string baseUrl = org::openapitools::client::api::getDefaultApiRootUrl();
        std::shared_ptr<ApiLog> log;         // null: the framework's logger
        std::function<juce::int64()> clock; // null: juce::Time::currentTimeMillis
        int watchdogIntervalMs = 5000;
    };

    Api();
    explicit Api (const std::string& baseUrl);
    explicit Api (Setup setup);
    ~Api();

    Api (const Api&) = delete;
    Api& operator= (const Api&) = delete;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Asks the service for the account's keys. An answer that does not issue one api key
        and one token, both texts that are not empty, is refused like any answer whose shape
        does not fit ("The server's answer could not be read (L04)"). */
    void login (juce::String email, juce::String password,
                std::function<void (LoginResult, ApiKeys, juce::String)>&& callback);
    void logout (std::function<void()>&& callback);
    void setApiKeys (ApiKeys keys);
    /** The e-mail address of the account whose keys are set without a login (stored keys at
        start-up): like the keys, and the password during a login, it is masked in every log
        line and every text the facade hands on, in any letter case and encoding. */
    void setAccountName (juce::String email);
    /** Asks for the account's products. An answer without its "data" list, with an entry that
        is no object, or with a product or package that lacks the ids naming it to the service
        (product_id, serial_registration_id, a package's id) is refused whole ("The server's
        answer could not be read (P02)"); no list of zeros is ever handed on. */
    void listProducts (std::function<void (std::vector<UserProduct>, juce::String)>&& callback);

    /** Starts the transfer and returns its token (download thread). Raises, sending nothing,
        when the partial file cannot be opened or the base URL is not a valid URI. */
    std::shared_ptr<SoundBankDownloadCancellationToken>
    downloadSoundBank (SoundBankDownloadInfo& info);

    /** Runs one pass of the stall watchdog now; its timer runs it every 5000 ms. */
    void checkStalledDownloads();

    /** The configuration shared by every request: base URL, HTTP settings, api keys. */
    std::shared_ptr<org::openapitools::client::api::ApiConfiguration> getConfiguration() const;

    /** The HTTP time-out in seconds; the stall limit is one second more. */
    static constexpr long long timeoutSeconds = 60;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
