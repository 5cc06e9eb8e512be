#pragma once

#include "library/database/SonivoSampleLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** One soundbank import on a background thread behind a modal progress window titled
    "Importing: " + the archive's name without extension, in upper case; no cancel button.
    The window's bar follows the import's progress, refreshed every 10 ms.

    Lifecycle: made and destroyed inside one importSoundbank call (tests may run one without
    the window through startThread).
    Threads: importSoundbank and the progress refresh run on the message thread, run() and the
    whole import on the task's thread; the progress is an atomic value.
*/
class AddSoundbankTask : public juce::ThreadWithProgressWindow
{
public:
    AddSoundbankTask (SonivoSampleLibrary& library, const juce::File& archive);
    ~AddSoundbankTask() override;

    /** Imports the archive behind the modal window; returns the soundbank's id or the error
        text. Call on the message thread. */
    static AddSoundbankResult importSoundbank (SonivoSampleLibrary& library, const juce::File& archive);

    /** The window title for an archive. */
    static juce::String getTitleFor (const juce::File& archive);

    void run() override;

    /** The outcome, empty (std::nullopt) until run() has finished. */
    std::optional<AddSoundbankResult> takeResult() { return std::move (result); }

    double getImportProgress() const noexcept { return importProgress.load(); }

private:
    class ProgressUpdater;

    std::atomic<double> importProgress { 0.0 };
    std::optional<AddSoundbankResult> result;
    SonivoSampleLibrary* library;
    juce::File archive;
};
