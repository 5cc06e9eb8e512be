#pragma once

#include "downloader/core/CredentialStore.h"
#include "downloader/webclient/Api.h"

#include <juce_data_structures/juce_data_structures.h>

/** The setting keys. Compared letter for letter: "apiKey" and "APIKEY" are two keys. */
namespace SettingsKeys
{
extern const juce::Identifier lastLoginName;
extern const juce::Identifier apiKey;
extern const juce::Identifier apiToken;
extern const juce::Identifier soundbankFolder;
extern const juce::Identifier partiallyMovedSoundbankFolderTarget;
extern const juce::Identifier wasSoundbankLicenseAgreementAccepted;
extern const juce::Identifier wasInitialSoundbankFolderChosenByUser;
} // namespace SettingsKeys

/** The downloader's persistent values: "Kestrova Downloader.settings" in the application-data
    folder, in the framework's compressed binary form ("CPRP", then a zlib stream), saved
    3000 ms after the last change and on destruction when changes are pending. Booleans are
    stored as "1" or "0"; a value reads true only when its integer value is not 0.

    The API key and token are not kept here: they live in the CredentialStore file beside it
    (see storeApiKeys). "apiKey" and "apiToken" stay in the file, empty; keys found there from
    an earlier version are moved to the store when the settings are opened.

    Lifecycle: opened by the application object at start-up, destroyed last but the log.
    Threads: message thread; the framework's property set locks each access itself.
*/
class AppSettings
{
public:
    /** Opens "<folder>/Kestrova Downloader.settings" and the credential file beside it. */
    explicit AppSettings (const juce::File& folder);
    ~AppSettings();

    AppSettings (const AppSettings&) = delete;
    AppSettings& operator= (const AppSettings&) = delete;

    juce::File getFile() const;

    juce::ApplicationProperties properties;
    juce::PropertiesFile* userSettings = nullptr;
    CredentialStore credentials;
    /** Set when the settings file was refused at opening (see SettingsFileGuard): what
        happened, naming the file, for the log. */
    juce::String problem;
};

/** Stores the keys of a "Stay logged in" login in the credential file (empty keys delete it)
    and keeps the settings' "apiKey" and "apiToken" empty. */
void storeApiKeys (AppSettings& settings, const Api::ApiKeys& keys);

/** The keys stored by storeApiKeys; empty when there are none or the file is unreadable. */
Api::ApiKeys readStoredApiKeys (const AppSettings& settings);

/** Sets "partiallyMovedSoundbankFolderTarget" to the folder's full path (empty for an unset
    file) and saves at once, so that an interrupted move is remembered even when the process
    dies before the save delay ends. */
void storePartiallyMovedSoundbankFolderTarget (AppSettings& settings, const juce::File& target);
