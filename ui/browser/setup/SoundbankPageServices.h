#pragma once

#include "library/database/SonivoSampleLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** What the soundbank page needs from other parts of the player: the licence viewer, the
    soundbank export and the way long library operations run behind their progress windows.

    The player instance provides the real pieces; tests provide scripted ones.
    Lifecycle: outlives every page that uses it. Threads: message thread only. */
class SoundbankPageServices
{
public:
    virtual ~SoundbankPageServices () = default;

    /** Runs the task behind its modal progress window and returns once its run() has ended.
        The default is the framework's modal run. */
    virtual void runTask (juce::ThreadWithProgressWindow& task) { task.runThread (); }

    /** The licence agreement view with the heading above the product's agreement text: a
        component whose accepting button ends the enclosing dialog with 1 and whose other
        button ends it with 0. Null when there is no agreement to show (nothing is accepted). */
    virtual std::unique_ptr<juce::Component> createLicenseViewer (const juce::String& heading) = 0;

    /** Writes the soundbank's samples into the folder behind its own modal progress window. */
    virtual void exportSoundbank (SonivoSoundbank& soundbank, const juce::File& folder,
                                  SonivoSampleLibrary& library) = 0;
};
