#pragma once

#include "plugin/export/ExportLoopsTask.h"

class SonivoSampleLibrary;

/** "Export Original": copies the sample file of each selected key, as the library stores it
    and without any loop setting, into the export folder
    (LoopFileExport::exportSourceSampleFile). See ExportLoopsTask for the run, the progress
    window and the reveal. */
class ExportOriginalSampleTask : public ExportLoopsTask
{
public:
    ExportOriginalSampleTask (SonivoEngine& engine, SonivoSampleLibrary* library,
                              const juce::Array<int>& selectedLoops);

private:
    juce::File exportLoop (SonivoLoop& loop) override;

    SonivoSampleLibrary* const library;
};
