#pragma once

#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoSampleLibrary.h"
#include "ui/browser/setup/SoundbankPageServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoMainComponent;

/** What the setup dialog uses of the player instance that opens it: its main view (where the
    dialog is shown as an overlay), its command manager (for "Hide Overlay"), its sample
    library, the settings that the preferences page binds to and the soundbank page's
    services. The dialog keeps a counted reference to it while it lives.

    Lifecycle: reference counted; outlives the dialogs it opens. Threads: message thread. */
class SetupDialogHost : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SetupDialogHost>;

    virtual SonivoMainComponent& getMainComponent () = 0;
    virtual juce::ApplicationCommandManager& getCommandManager () = 0;
    virtual SonivoSampleLibrary& getSampleLibrary () = 0;
    virtual SonivoSettings& getSettings () = 0;
    virtual SoundbankPageServices& getSoundbankPageServices () = 0;
};
