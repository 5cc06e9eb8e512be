/*
 * Holds the current account's secrets and replaces them in texts through SecretMask. The masking
 * log shares this object instead of copying it, so a key or password set later is hidden in the
 * lines written from then on.
 */
#include "downloader/webclient/AccountSecrets.h"

namespace
{
class MaskingLog final : public ApiLog
{
public:
    MaskingLog (std::shared_ptr<ApiLog> innerLog,
                std::shared_ptr<const AccountSecrets> accountSecrets)
        : inner (std::move (innerLog)), secrets (std::move (accountSecrets))
    {
    }

    void write (const juce::String& message) override { inner->write (secrets->mask (message)); }

private:
    std::shared_ptr<ApiLog> inner;
    std::shared_ptr<const AccountSecrets> secrets;
};
} // namespace

void AccountSecrets::setKeys (const juce::String& apiKey, const juce::String& apiToken)
{
    const std::lock_guard guard (lock);
    key = apiKey;
    token = apiToken;
}

void AccountSecrets::setAccount (const juce::String& email)
{
    const std::lock_guard guard (lock);
    // Trimmed because an echo without the spaces typed around the address would otherwise not
    // match.
    account = email.trim ();
}

void AccountSecrets::setPassword (const juce::String& newPassword)
{
    const std::lock_guard guard (lock);
    password = newPassword;
}

juce::String AccountSecrets::mask (const juce::String& text) const
{
    // The values are copied under the lock and applied after it is released, so a long text does
    // not hold up a thread that sets new secrets.
    std::vector<SecretMask::Secret> secrets;
    {
        const std::lock_guard guard (lock);
        // A service may echo the key and token lower-cased; "email:password" is what a
        // basic authorisation header encodes.
        secrets = {{key, true}, {token, true}, {password, false}, {account, true}};
        // The pair exists only while both parts are set, so it goes away when the password is
        // cleared.
        if (account.isNotEmpty () && password.isNotEmpty ())
            secrets.push_back ({account + ":" + password, false});
    }
    return SecretMask::apply (text, secrets);
}

std::shared_ptr<ApiLog>
AccountSecrets::makeMaskingLog (std::shared_ptr<ApiLog> inner,
                                std::shared_ptr<const AccountSecrets> secrets)
{
    return std::make_shared<MaskingLog> (std::move (inner), std::move (secrets));
}
