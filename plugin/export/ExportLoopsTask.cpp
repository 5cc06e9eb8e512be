/*
 * Walks the selected keys in order and leaves the writing of each file to the subclass's
 * exportLoop.
 */
#include "plugin/export/ExportLoopsTask.h"

#include "engine/core/SonivoEngine.h"
#include "ui/foundation/toolkit/PlatformServices.h"

ExportLoopsTask::ExportLoopsTask (SonivoEngine& e, const juce::Array<int>& loops)
    : juce::ThreadWithProgressWindow ("Exporting Loops", true, true), engine (e),
      selectedLoops (loops)
{
}

ExportLoopsTask::~ExportLoopsTask ()
{
    if (firstExportedFile != juce::File () && firstExportedFile.existsAsFile ())
        tarvon::PlatformServices::get ().revealToUser (firstExportedFile);
}

void ExportLoopsTask::run ()
{
    const int n = selectedLoops.size ();
    for (int i = 0; i < n; ++i)
    {
        if (threadShouldExit ())
            return;
        // Counts keys already passed, skipped ones included: the third of four starts at 0.5.
        setProgress ((double)i / (double)n);
        auto* loop = engine.getLoop (selectedLoops[i]);
        if (loop == nullptr || !engine.loopHasSample (selectedLoops[i]))
            continue;
        const auto file = exportLoop (*loop);
        // Later keys never take this place: if the first is skipped, the destructor reveals
        // nothing.
        if (i == 0)
            firstExportedFile = file;
    }
}
