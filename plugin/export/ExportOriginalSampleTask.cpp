#include "plugin/export/ExportOriginalSampleTask.h"

#include "engine/core/LoopFileExport.h"
#include "engine/core/SonivoEngine.h"
#include "ui/foundation/toolkit/PlatformServices.h"

ExportOriginalSampleTask::ExportOriginalSampleTask (SonivoEngine& e, SonivoSampleLibrary* l,
                                                    const juce::Array<int>& loops)
    : juce::ThreadWithProgressWindow ("Exporting Loops", true, true), engine (e), library (l),
      selectedLoops (loops)
{
}

ExportOriginalSampleTask::~ExportOriginalSampleTask ()
{
    if (firstExportedFile != juce::File () && firstExportedFile.existsAsFile ())
        tarvon::PlatformServices::get ().revealToUser (firstExportedFile);
}

void ExportOriginalSampleTask::run ()
{
    const int n = selectedLoops.size ();
    for (int i = 0; i < n; ++i)
    {
        if (threadShouldExit ())
            return;
        setProgress ((double)i / (double)n);
        auto* loop = engine.getLoop (selectedLoops[i]);
        if (loop == nullptr || !engine.loopHasSample (selectedLoops[i]))
            continue;
        const auto file = LoopFileExport::exportSourceSampleFile (loop->getSampleSource (), library);
        if (i == 0)
            firstExportedFile = file;
    }
}
