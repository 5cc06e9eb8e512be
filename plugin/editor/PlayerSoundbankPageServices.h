#pragma once

#include "ui/browser/setup/SoundbankPageServices.h"

/** The soundbank page's services inside the player: the licence agreement in acceptance mode
    (the product's agreement text under the page's heading) and the soundbank export behind
    its own progress window. Long tasks run through the framework's modal run (the default
    runTask).

    Lifecycle: owned by whoever shows the page (the setup dialog's host, or the "Manage
    Soundbanks" command for its modal run); outlives the page. Threads: message thread only. */
class PlayerSoundbankPageServices : public SoundbankPageServices
{
public:
    std::unique_ptr<juce::Component> createLicenseViewer (const juce::String& heading) override;
    void exportSoundbank (SonivoSoundbank& soundbank, const juce::File& folder,
                          SonivoSampleLibrary& library) override;
};
