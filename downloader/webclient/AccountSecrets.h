#pragma once

#include "downloader/webclient/ApiLog.h"
#include "downloader/webclient/SecretMask.h"

#include <memory>
#include <mutex>

/** The secrets of the account that the facade works for: the api key and token and the
    e-mail address (each in any letter case) and, while a login runs, the password and
    "email:password". No text of the facade reaches its log or a caller with one of them in
    it in any spelling that SecretMask knows, whatever the service echoes back.

    Lifecycle: one per facade, shared with its masking log. Threads: any; the values are
    guarded by a lock held only to copy them.
*/
class AccountSecrets
{
public:
    void setKeys (const juce::String& apiKey, const juce::String& apiToken);
    void setAccount (const juce::String& email);
    /** Set for the time of a login only: the password is kept no longer. */
    void setPassword (const juce::String& password);

    juce::String mask (const juce::String& text) const;

    /** A log that masks every line with these secrets before the inner log writes it. */
    static std::shared_ptr<ApiLog> makeMaskingLog (std::shared_ptr<ApiLog> inner,
                                                   std::shared_ptr<const AccountSecrets> secrets);

private:
    mutable std::mutex lock;
    juce::String key, token, account, password;
};
