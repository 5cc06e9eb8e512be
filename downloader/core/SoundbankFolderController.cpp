#include "downloader/core/SoundbankFolderController.h"

#include "downloader/core/App.h"

SoundbankFolderController::SoundbankFolderController (App& app) : impl (std::make_unique<Impl> (app)) {}

SoundbankFolderController::~SoundbankFolderController() = default;

void SoundbankFolderController::addListener (Listener* listener)
{
    impl->listeners.add (listener);
}

void SoundbankFolderController::removeListener (Listener* listener)
{
    impl->listeners.remove (listener);
}

void SoundbankFolderController::setSoundbankFolder (const juce::File& folder)
{
    impl->setSoundbankFolder (folder);
}

void SoundbankFolderController::stopJobs()
{
    impl->stopJobs();
}

SoundbankFolderController::Impl::Impl (App& app) : application (app) {}

SoundbankFolderController::Impl::~Impl()
{
    // Posted messages and open confirmations find no Impl from here on.
    masterReference.clear();
    stopJobs();
    listeners.clear();
}

void SoundbankFolderController::Impl::setSoundbankFolder (const juce::File& folder)
{
    if (folder == application.soundbankFolder)
        return;

    juce::Logger::writeToLog ("[SoundbankFolderController] Using soundbank folder "
                              + folder.getFullPathName().quoted());
    application.publishSoundbankFolder (folder);
    application.settings->userSettings->setValue (SettingsKeys::soundbankFolder, folder.getFullPathName());
    listeners.call ([] (Listener& listener) { listener.soundbankFolderChanged(); });
}

void SoundbankFolderController::Impl::stopJobs()
{
    pool.removeAllJobs (true, -1);
}
