/*
 * Supplies the per-key step of ExportLoopsTask by handing the loop's sample source, not the loop
 * itself, to the file copy in LoopFileExport.
 */
#include "plugin/export/ExportOriginalSampleTask.h"

#include "engine/core/LoopFileExport.h"
#include "engine/core/SonivoLoop.h"

ExportOriginalSampleTask::ExportOriginalSampleTask (SonivoEngine& e, SonivoSampleLibrary* l,
                                                    const juce::Array<int>& loops)
    : ExportLoopsTask (e, loops), library (l)
{
}

juce::File ExportOriginalSampleTask::exportLoop (SonivoLoop& loop)
{
    return LoopFileExport::exportSourceSampleFile (loop.getSampleSource (), library);
}
