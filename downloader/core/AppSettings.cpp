#include "downloader/core/AppSettings.h"

#include "controllable/toolbox/SaveLeftovers.h"
#include "controllable/toolbox/SettingsFileGuard.h"
#include "downloader/core/AppDataFolder.h"

namespace SettingsKeys
{
const juce::Identifier lastLoginName ("lastLoginName");
const juce::Identifier apiKey ("apiKey");
const juce::Identifier apiToken ("apiToken");
const juce::Identifier soundbankFolder ("soundbankFolder");
const juce::Identifier partiallyMovedSoundbankFolderTarget ("partiallyMovedSoundbankFolderTarget");
const juce::Identifier wasSoundbankLicenseAgreementAccepted ("wasSoundbankLicenseAgreementAccepted");
const juce::Identifier wasInitialSoundbankFolderChosenByUser ("wasInitialSoundbankFolderChosenByUser");
} // namespace SettingsKeys

namespace
{
juce::PropertiesFile::Options makeOptions (const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Kestrova Downloader";
    options.filenameSuffix = ".settings";
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.processLock = nullptr;
    return options;
}
} // namespace

AppSettings::AppSettings (const juce::File& folder)
    : credentials (folder.getChildFile ("Kestrova Downloader.credentials"))
{
    // The framework reads a settings file that is not in its binary form as XML, without
    // bounds: a hostile one is set aside first, or, when it cannot be, the settings of this
    // run stay in memory (a folder that does not exist, never saved).
    auto options = makeOptions (folder);
    // Saves killed before their end leave their work files beside the files for good.
    SaveLeftovers::removeFor (options.getDefaultFile());
    credentials.removeInterruptedStore();
    const auto guard = SettingsFileGuard::prepare (options.getDefaultFile());
    problem = guard.message;
    if (guard.mustNotOpen)
    {
        options.doNotSave = true;
        options.folderName = folder.getNonexistentChildFile ("unsaved settings", {}).getFullPathName();
    }
    properties.setStorageParameters (options);
    userSettings = properties.getUserSettings();

    // Keys written into the settings file by an earlier version move to the credential file.
    const Api::ApiKeys leftOver { userSettings->getValue (SettingsKeys::apiKey),
                                  userSettings->getValue (SettingsKeys::apiToken) };
    if (leftOver.apiKey.isNotEmpty() || leftOver.apiToken.isNotEmpty())
        storeApiKeys (*this, leftOver);
}

AppSettings::~AppSettings() = default;

juce::File AppSettings::getFile() const
{
    return userSettings->getFile();
}

void storeApiKeys (AppSettings& settings, const Api::ApiKeys& keys)
{
    settings.credentials.store (keys);
    settings.userSettings->setValue (SettingsKeys::apiKey, juce::String());
    settings.userSettings->setValue (SettingsKeys::apiToken, juce::String());
}

Api::ApiKeys readStoredApiKeys (const AppSettings& settings)
{
    return settings.credentials.load();
}

void storePartiallyMovedSoundbankFolderTarget (AppSettings& settings, const juce::File& target)
{
    settings.userSettings->setValue (SettingsKeys::partiallyMovedSoundbankFolderTarget,
                                     target == juce::File() ? juce::String() : target.getFullPathName());
    settings.userSettings->saveIfNeeded();
}
