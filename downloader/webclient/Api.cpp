/*
 * Runs the login and the product list on one background thread and hands the results back on the
 * message thread; soundbank downloads go to SoundbankDownloader with their callbacks wrapped. Impl
 * holds the shared state: the client with its keys, the secrets to mask, the log, and the watchdog
 * driven by a timer. A failure in a background job ends as an exception in its run method, which
 * makes a technical text for the log and a user text for the callback, both masked. Download
 * progress and finish reach the watchdog as messages posted to the message thread.
 */
#include "downloader/webclient/Api.h"

#include "downloader/webclient/AccountSecrets.h"
#include "downloader/webclient/ApiClient.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "downloader/webclient/ApiException.h"
#include "downloader/webclient/CpprestHelpers.h"
#include "downloader/webclient/DefaultApi.h"
#include "downloader/webclient/DownloadWatchdog.h"
#include "downloader/webclient/RefusedReply.h"
#include "downloader/webclient/SoundbankDownloader.h"

#include <juce_events/juce_events.h>

using org::openapitools::client::api::ApiClient;
using org::openapitools::client::api::ApiConfiguration;
using org::openapitools::client::api::ApiException;
using org::openapitools::client::api::DefaultApi;

namespace
{
const std::string apiKeyHeaderName = "M-Api-Key";
const std::string apiTokenHeaderName = "M-Api-Token";

juce::String fromUtf8 (const std::string& text)
{
    // The juce::String constructor for plain char text expects ASCII, so names with accents need
    // this conversion.
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

/** The user texts of one operation's failures that the service's status alone does not tell.
    "{seconds}" stands for the HTTP time-out, "{size}" for the bound on an answer's size. */
struct FailureTexts
{
    // Handed to parseApiErrorMessage as it stands. A "{retryAfter}" in it is not replaced by
    // describeOperationFailure, which fills in only the other two placeholders.
    CpprestHelpers::StatusTexts statusTexts;
    juce::String unreadable;
    juce::String tooLarge;
    juce::String redirected;
    juce::String timedOut;
    juce::String redirectedTooOften;
    juce::String connectionFailed;
};

const FailureTexts& getLoginTexts()
{
    // Filled by position, so the texts must stay in the order of the fields of FailureTexts.
    // Status 401 has no entry because runLogin reports it as LoginResult::invalidCredentials.
    static const FailureTexts texts{
        {{429, "Too many requests: please try again {retryAfter} (L08)"}},
        "The server's answer could not be read (L04)",
        "The server's answer is larger than {size} (L05)",
        "The server redirected the request to another address (L06)",
        "The server did not answer within {seconds} seconds (L07)",
        "The server redirected the request too many times (L09)",
        "The connection to the server failed (L10)"};
    return texts;
}

const FailureTexts& getProductListTexts()
{
    // Here 401 needs its own text, because the list's callback receives a text and no result code.
    static const FailureTexts texts{
        {{401, "Customer not found."},
         {429, "Too many requests: please try again {retryAfter} (P06)"}},
        "The server's answer could not be read (P02)",
        "The server's answer is larger than {size} (P03)",
        "The server redirected the request to another address (P04)",
        "The server did not answer within {seconds} seconds (P05)",
        "The server redirected the request too many times (P07)",
        "The connection to the server failed (P08)"};
    return texts;
}

/** A size as the user reads it: "16 MiB", "64 KiB", or bytes. */
juce::String describeSize (size_t bytes)
{
    constexpr size_t kib = 1024;
    // A larger unit is used only when it divides the size exactly, so nothing is rounded: 16777216
    // gives "16 MiB", 1572864 gives "1536 KiB" and 1000 gives "1000 bytes".
    if (bytes >= kib * kib && bytes % (kib * kib) == 0)
        return juce::String ((juce::int64) (bytes / (kib * kib))) + " MiB";
    if (bytes >= kib && bytes % kib == 0)
        return juce::String ((juce::int64) (bytes / kib)) + " KiB";
    return juce::String ((juce::int64) bytes) + " bytes";
}

/** The error message of a failed operation, with the user text of the refusals and time-outs
    that the generic parsing leaves technical. */
CpprestHelpers::ApiErrorMessage describeOperationFailure (const std::exception& error,
                                                          const FailureTexts& texts,
                                                          ApiConfiguration& configuration)
{
    // Supplies the technical text, the status code and a first user text. The branches below
    // replace only the user text, so the log keeps the exact cause.
    auto message = CpprestHelpers::parseApiErrorMessage (error, texts.statusTexts);
    // The order of the tests matters: cpprestsdk reports a time-out as an http_exception too, so
    // the time-out is tested before the general connection failure, which would otherwise claim
    // it.
    if (const auto* refused = dynamic_cast<const RefusedReply*> (&error))
    {
        switch (refused->reason)
        {
        case RefusedReply::Reason::redirected:
            message.userMessage = texts.redirected;
            break;
        case RefusedReply::Reason::redirectedTooOften:
            message.userMessage = texts.redirectedTooOften;
            break;
        case RefusedReply::Reason::tooLarge:
            // The bound is read from the configuration at the time of the failure, so the text
            // names the value in force.
            message.userMessage = texts.tooLarge.replace (
                "{size}", describeSize (configuration.getMaxDocumentSize()));
            break;
        case RefusedReply::Reason::unreadable:
            message.userMessage = texts.unreadable;
            break;
        }
    }
    else if (dynamic_cast<const web::json::json_exception*> (&error) != nullptr)
    {
        message.userMessage = texts.unreadable;
    }
    else if (CpprestHelpers::isTimeout (error))
    {
        // The client's setting, held in microseconds, in whole seconds.
        const auto seconds = configuration.getHttpConfig().timeout<std::chrono::seconds>().count();
        message.userMessage =
            texts.timedOut.replace ("{seconds}", juce::String ((juce::int64) seconds));
    }
    else if (const auto* rejected = dynamic_cast<const ApiException*> (&error))
    {
        // A success answer of another type than JSON (an HTML page of a proxy or a login
        // portal) is an answer that cannot be read; an error status keeps its own text.
        if (juce::String (rejected->what()).contains ("unexpected response type: "))
            message.userMessage = texts.unreadable;
    }
    else if (const auto* failed = dynamic_cast<const web::http::http_exception*> (&error))
    {
        // The library's own words ("Failed to read response body", "Retrieving message chunk
        // header") stay in the log; the user reads what happened. A failure of the connection
        // carries the system's error number; one without (a body the library will not read as
        // text) is an answer that cannot be read.
        message.userMessage =
            failed->error_code().value() != 0 ? texts.connectionFailed : texts.unreadable;
    }
    // An exception that matches none of the branches keeps the user text that parseApiErrorMessage
    // gave it.
    return message;
}

/** Posts a job for the watchdog to the message thread; it is dropped when the facade is gone
    by then (the facade is destroyed on the message thread too). */
void postToWatchdog (std::weak_ptr<DownloadWatchdog> watchdog,
                     std::function<void (DownloadWatchdog&)> job)
{
    // The weak pointer is locked only inside the posted job, so a waiting message does not keep
    // the watchdog alive, and the strong reference lasts no longer than the job.
    juce::MessageManager::callAsync (
        [watchdog = std::move (watchdog), job = std::move (job)]
        {
            if (auto target = watchdog.lock())
                job (*target);
        });
}
} // namespace

//==============================================================================
bool Api::RecordReference::withRecord (
    const std::function<void (SoundBankDownloadInfo&)>& function) const
{
    // A reference without an anchor belongs to no record; false tells the caller that the function
    // was not called.
    if (anchor == nullptr)
        return false;
    // Held while the function runs: a record being destroyed on another thread waits in
    // detachFromTransfers, so it cannot vanish halfway through the call.
    std::lock_guard guard (anchor->lock);
    if (anchor->record == nullptr)
        return false;
    function (*anchor->record);
    return true;
}

// The anchor is a shared object that points back to its record. Whoever holds it can outlive the
// record and still find out, under the anchor's lock, whether the record exists.
Api::SoundBankDownloadInfo::SoundBankDownloadInfo()
    : anchor (std::make_shared<RecordReference::Anchor>())
{
    anchor->record = this;
}

// Copies the data and callbacks but makes a new anchor. With a shared one, destroying the copy
// would cut the original off from its transfer.
Api::SoundBankDownloadInfo::SoundBankDownloadInfo (const SoundBankDownloadInfo& other)
    : soundbankId (other.soundbankId), serialRegistrationId (other.serialRegistrationId),
      partFile (other.partFile), onFileInfo (other.onFileInfo), onProgress (other.onProgress),
      onFinished (other.onFinished), anchor (std::make_shared<RecordReference::Anchor>())
{
    anchor->record = this;
}

// Keeps this object's own anchor, since the anchor belongs to the object's address and not to its
// contents. References to this record stay valid and see the new values.
Api::SoundBankDownloadInfo&
Api::SoundBankDownloadInfo::operator= (const SoundBankDownloadInfo& other)
{
    soundbankId = other.soundbankId;
    serialRegistrationId = other.serialRegistrationId;
    partFile = other.partFile;
    onFileInfo = other.onFileInfo;
    onProgress = other.onProgress;
    onFinished = other.onFinished;
    return *this;
}

Api::SoundBankDownloadInfo::~SoundBankDownloadInfo()
{
    detachFromTransfers();
}

// Returns only after a withRecord call in progress has finished; later calls find a null record
// and return false. The destructor relies on this before the fields go away.
void Api::SoundBankDownloadInfo::detachFromTransfers()
{
    std::lock_guard guard (anchor->lock);
    anchor->record = nullptr;
}

//==============================================================================
class Api::Impl : private juce::Timer
{
public:
    // Members are built in the order of their declaration, and that order is needed: the masking
    // log takes the secrets, the client takes the configuration and the watchdog takes the
    // finished log. The watchdog's limit is one second above the HTTP time-out, so a time-out of
    // 30 seconds would give 31000 ms.
    explicit Impl (Setup setup)
        : secrets (std::make_shared<AccountSecrets>()),
          // Every line of the facade, and of the downloads and the watchdog it hands the log
          // to, is masked: a service may echo a secret in any text.
          log (AccountSecrets::makeMaskingLog (
              setup.log != nullptr ? setup.log : ApiLog::makeFrameworkLog(), secrets)),
          pool (1),
          apiConfiguration (std::make_shared<ApiConfiguration>()),
          apiClient (std::make_shared<ApiClient> (apiConfiguration)),
          watchdog (std::make_shared<DownloadWatchdog> (
              log, setup.clock ? setup.clock : [] { return juce::Time::currentTimeMillis(); },
              static_cast<juce::int64> ((double)(timeoutSeconds + 1) * 1000.0)))
    {
        apiConfiguration->setBaseUrl (setup.baseUrl);
        // This is a copy, so the changed time-out has no effect until it is set back into the
        // configuration.
        auto httpConfig = apiConfiguration->getHttpConfig();
        httpConfig.set_timeout (std::chrono::seconds (timeoutSeconds));
        apiConfiguration->setHttpConfig (httpConfig);
        startTimer (setup.watchdogIntervalMs);
    }

    // Pool jobs hold a plain pointer to this object, so the destructor waits without limit for the
    // running one. Jobs still queued are discarded and their callbacks are not called. A callback
    // already posted to the message thread still runs afterwards, so callbacks must not count on
    // the facade being there.
    ~Impl() override
    {
        stopTimer();
        // The running job still uses the client; it ends within the HTTP time-out.
        pool.removeAllJobs (true, -1);
    }

    void timerCallback() override { watchdog->check(); }

    // Empty strings clear the keys that the client uses, while the mask keeps the last ones it was
    // given.
    void setKeys (const std::string& key, const std::string& token)
    {
        apiConfiguration->setApiKey (apiKeyHeaderName, key);
        apiConfiguration->setApiKey (apiTokenHeaderName, token);
        // Keys set before stay hidden too: a reply may still echo them.
        if (! key.empty() || ! token.empty())
            secrets->setKeys (fromUtf8 (key), fromUtf8 (token));
    }

    void runLogin (const juce::String& email, const juce::String& password,
                   const std::function<void (LoginResult, ApiKeys, juce::String)>& callback);
    void
    runListProducts (const std::function<void (std::vector<UserProduct>, juce::String)>& callback);

    std::shared_ptr<AccountSecrets> secrets;
    std::shared_ptr<ApiLog> log;
    // Its single thread runs the jobs one at a time in the order they were added, which logout
    // depends on.
    juce::ThreadPool pool;
    std::shared_ptr<ApiConfiguration> apiConfiguration;
    std::shared_ptr<ApiClient> apiClient;
    std::shared_ptr<DownloadWatchdog> watchdog; // message thread only
};

// Runs on the pool's thread and ends in exactly one posted callback, for success or failure. The
// password is known to the mask from before the first log line until the outcome is settled.
void Api::Impl::runLogin (const juce::String& email, const juce::String& password,
                          const std::function<void (LoginResult, ApiKeys, juce::String)>& callback)
{
    setKeys ({}, {});
    secrets->setAccount (email);
    secrets->setPassword (password);
    log->write ("[Api] Logging in \"" + ApiLog::nameAccount (email) + "\"");

    try
    {
        // Built from the local time to the second, so two logins within the same second send the
        // same id.
        const auto clientId = "client-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
        DefaultApi api (apiClient);
        // Calling get() blocks this pool thread until the answer is there and rethrows the
        // request's exception here, which brings it to the catch block below.
        const auto response =
            api.quellonV1TokensPost (email.toStdString(), password.toStdString(),
                                     "sonivo-downloader", clientId.toStdString())
                .get();
        if (response == nullptr)
            throw CpprestHelpers::ApiError ("no CredentialsResponse", "Internal error (L01)");

        const auto& credentials = response->getData();
        // Exactly one credentials object is accepted. None or several end the login, each with its
        // own code in the user text.
        if (credentials.empty())
            throw CpprestHelpers::ApiError ("no Credentials", "Internal error (L02)");
        if (credentials.size() > 1)
            throw CpprestHelpers::ApiError ("more than one Credentials object",
                                            "Internal error (L03)");

        // Empty keys would count as a login that opens nothing.
        if (credentials.front()->getApiKey().empty() || credentials.front()->getToken().empty())
            throw RefusedReply (RefusedReply::Reason::unreadable,
                                "the credentials lack the api key or the token");
        setKeys (credentials.front()->getApiKey(), credentials.front()->getToken());
        // Read back from the configuration, so the caller receives the values that the client now
        // holds.
        ApiKeys keys{fromUtf8 (apiConfiguration->getApiKey (apiKeyHeaderName)),
                     fromUtf8 (apiConfiguration->getApiKey (apiTokenHeaderName))};
        secrets->setPassword ({});
        juce::MessageManager::callAsync ([callback, keys]
                                         { callback (LoginResult::success, keys, {}); });
    }
    catch (const std::exception& error)
    {
        // Nothing issued by a failed login stays usable.
        setKeys ({}, {});
        // Uses the exception while the password is still set, so the log line below is masked
        // against it too.
        const auto message =
            describeOperationFailure (error, getLoginTexts(), *apiConfiguration);
        log->write ("[Api] Error logging in: " + message.technicalMessage);
        const auto result =
            message.statusCode == 401 ? LoginResult::invalidCredentials : LoginResult::failed;
        // Must come before the password is cleared; afterwards the mask would no longer recognise
        // it in the text.
        const auto text = secrets->mask (message.userMessage);
        secrets->setPassword ({});
        juce::MessageManager::callAsync ([callback, result, text]
                                         { callback (result, {}, text); });
    }
}

void Api::Impl::runListProducts (
    const std::function<void (std::vector<UserProduct>, juce::String)>& callback)
{
    try
    {
        DefaultApi api (apiClient);
        const auto response = api.listProducts().get();
        if (response == nullptr)
            throw CpprestHelpers::ApiError ("no UserProductsResponse", "Internal error (P01)");

        // An answer without its list, or a product or package without the ids that name it
        // to the service, is no product list: never a list of zeros.
        if (! response->hasData())
            throw RefusedReply (RefusedReply::Reason::unreadable, "the answer holds no product list");
        // Filled completely before anything is posted. One unusable entry throws and the whole
        // list is given up, so the callback never sees part of an answer.
        std::vector<UserProduct> products;
        for (const auto& model : response->getData())
        {
            if (model == nullptr || ! model->hasProductId() || ! model->hasSerialRegistrationId())
                throw RefusedReply (RefusedReply::Reason::unreadable,
                                    "a product lacks its product_id or serial_registration_id");
            // Only the ids were checked above; the other fields are taken as the model returns
            // them.
            UserProduct product;
            product.productId = model->getProductId();
            product.productName = fromUtf8 (model->getProductName());
            product.serialRegistrationId = model->getSerialRegistrationId();
            product.dateAdded = model->getRegistrationDate();
            product.shopLink = juce::URL (fromUtf8 (model->getProductShopLink()));
            product.imageUrl = juce::URL (fromUtf8 (model->getProductImageUrl()));
            for (const auto& title : model->getSoundbankProperties())
                product.soundBankTitles.push_back (fromUtf8 (title).trim());
            for (const auto& soundBank : model->getSoundbanks())
            {
                if (soundBank == nullptr || ! soundBank->hasId())
                    throw RefusedReply (RefusedReply::Reason::unreadable,
                                        "a soundbank package lacks its id");
                product.soundBankPackages.push_back ({soundBank->getId(),
                                                      fromUtf8 (soundBank->getName()),
                                                      soundBank->getSizeMb()});
            }
            products.push_back (std::move (product));
        }

        log->write ("[Api] Got " + juce::String ((int)products.size()) +
                    " products from the server.");
        // The lambda carries its own copy of the list, because the local one is gone when the
        // message runs.
        juce::MessageManager::callAsync ([callback, products] { callback (products, {}); });
    }
    catch (const std::exception& error)
    {
        const auto message =
            describeOperationFailure (error, getProductListTexts(), *apiConfiguration);
        log->write ("[Api] Error listing products: " + message.technicalMessage);
        // The text is masked here on the pool's thread, while the lambda is created; the message
        // carries only the masked copy.
        juce::MessageManager::callAsync (
            [callback, text = secrets->mask (message.userMessage)] { callback ({}, text); });
    }
}

//==============================================================================
Api::Api() : Api (Setup{}) {}

// With a null log and clock, Impl falls back on the framework log and the system time. The last
// value is the watchdog's interval, so stalled downloads are looked for every 5 seconds.
Api::Api (const std::string& baseUrl) : Api (Setup{baseUrl, nullptr, nullptr, 5000}) {}

Api::Api (Setup setup) : impl (std::make_unique<Impl> (std::move (setup))) {}

// Defined here and not in the header because unique_ptr needs the complete Impl to delete it.
Api::~Api() = default;

// Listeners belong to the watchdog, which is used on the message thread only, so they have to be
// added and removed there.
void Api::addListener (Listener* listener)
{
    impl->watchdog->addListener (listener);
}

void Api::removeListener (Listener* listener)
{
    impl->watchdog->removeListener (listener);
}

// Returns at once; the callback comes later on the message thread. The plain Impl pointer stays
// valid because the destructor waits for the running job.
void Api::login (juce::String email, juce::String password,
                 std::function<void (LoginResult, ApiKeys, juce::String)>&& callback)
{
    impl->pool.addJob ([impl = impl.get(), email, password, callback = std::move (callback)]
                       { impl->runLogin (email, password, callback); });
}

// The keys are cleared by a queued job and not at once. A login still running or waiting finishes
// first, so it cannot store its keys after the logout has cleared them. The callback must not be
// empty, since it is invoked without a check.
void Api::logout (std::function<void()>&& callback)
{
    impl->log->write ("[Api] Logged out.");
    impl->pool.addJob (
        [impl = impl.get(), callback = std::move (callback)]
        {
            impl->setKeys ({}, {});
            juce::MessageManager::callAsync (callback);
        });
}

// Takes effect on the calling thread before it returns, unlike the queued clearing in logout.
void Api::setApiKeys (ApiKeys keys)
{
    impl->setKeys (keys.apiKey.toStdString(), keys.apiToken.toStdString());
}

void Api::setAccountName (juce::String email)
{
    impl->secrets->setAccount (email);
}

void Api::listProducts (std::function<void (std::vector<UserProduct>, juce::String)>&& callback)
{
    impl->log->write ("[Api] Listing products...");
    impl->pool.addJob ([impl = impl.get(), callback = std::move (callback)]
                       { impl->runListProducts (callback); });
}

// Replaces the record's progress and finish callbacks with wrappers around the caller's own, so
// the caller has to set them before this call. The soundbank id is copied out first because the
// wrappers can run when the record has changed or gone.
std::shared_ptr<Api::SoundBankDownloadCancellationToken>
Api::downloadSoundBank (SoundBankDownloadInfo& info)
{
    const auto soundbankId = info.soundbankId;

    // Weak, so that callbacks kept by a transfer do not hold the watchdog after the facade is
    // destroyed.
    const std::weak_ptr<DownloadWatchdog> watchdog (impl->watchdog);

    // The caller's callback is moved into the wrapper before the wrapper takes its place, so it
    // does not end up calling itself. The watchdog is told through a posted message, while the
    // caller's callback runs directly on the thread that reports the progress.
    info.onProgress = [watchdog, soundbankId,
                       callerCallback = std::move (info.onProgress)] (long long bytes, float rate)
    {
        postToWatchdog (watchdog,
                        [soundbankId] (DownloadWatchdog& w) { w.notifyProgress (soundbankId); });
        if (callerCallback)
            callerCallback (bytes, rate);
    };
    // Shares ownership of the secrets, so the final text is still masked if the transfer ends
    // after the facade is gone.
    info.onFinished = [watchdog, soundbankId, secrets = impl->secrets,
                       callerCallback = std::move (info.onFinished)] (juce::String text)
    {
        postToWatchdog (watchdog,
                        [soundbankId] (DownloadWatchdog& w) { w.notifyFinish (soundbankId); });
        if (callerCallback)
            callerCallback (secrets->mask (text));
    };

    // Registered before the transfer starts: jobs posted later (progress, finish) come after.
    auto slot = std::make_shared<DownloadWatchdog::TokenSlot>();
    // The token does not exist until the transfer has been started, so the watchdog is given the
    // shared slot now and the token is put into it afterwards.
    postToWatchdog (watchdog, [soundbankId, slot] (DownloadWatchdog& w)
                    { w.registerDownload (soundbankId, slot); });

    std::shared_ptr<SoundBankDownloadCancellationToken> token;
    try
    {
        token = SoundbankDownloader::download (info, *impl->apiConfiguration, impl->log);
    }
    catch (...)
    {
        // Settles the slot without a token, as the registration has already been posted; the
        // exception then goes on to the caller.
        slot->set (nullptr);
        throw;
    }
    slot->set (token);
    return token;
}

void Api::checkStalledDownloads()
{
    // Runs the same check as the timer and, like it, belongs on the message thread.
    impl->watchdog->check();
}

std::shared_ptr<ApiConfiguration> Api::getConfiguration() const
{
    // Hands out the shared object and not a copy, so a change made through it also applies to the
    // facade's later requests.
    return impl->apiConfiguration;
}
