#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoSoundbank;
class SonivoSampleLibrary;

/** Copies every sample of one soundbank, as stored, into a folder tree below a target
    folder: a sample "sonivo:<title>/<path in the archive>" goes to
    "<target>/<title>/<path in the archive>", replacing an existing file. Behind a progress
    window "Exporting Soundbank\n'<title>'" with progress bar and cancel button; a cancel
    stops before the next sample and keeps the files written so far.

    Titles and member paths come from archives: a sample whose title or path would leave the
    target folder (a "." or ".." step, an empty step, a backslash, an absolute path) is
    skipped, as is a sample that cannot be copied.

    Lifecycle: built by the soundbank page for one modal run and destroyed after it; the
    soundbank and the library outlive it.
    Threads: run on the task's own thread; the rest on the message thread. */
class ExportSoundbankTask : public juce::ThreadWithProgressWindow
{
public:
    ExportSoundbankTask (SonivoSoundbank& soundbank, const juce::File& targetFolder,
                         SonivoSampleLibrary* library);
    ~ExportSoundbankTask () override;

    void run () override;

    /** The file below folder at the relative path, or an empty file when the path would
        leave the folder. */
    static juce::File resolveInside (const juce::File& folder, const juce::String& relative);

private:
    SonivoSoundbank& soundbank;
    const juce::File targetFolder;
    SonivoSampleLibrary* const library;

    JUCE_DECLARE_NON_COPYABLE (ExportSoundbankTask)
};
