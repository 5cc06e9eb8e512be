#pragma once

#include "plugin/export/ExportLoopsTask.h"

/** "Export Modified": renders each selected key with all its settings into the export folder
    (SonivoEngine::renderLoopToFile). See ExportLoopsTask for the run, the progress window and
    the reveal. */
class ExportRenderedSampleTask : public ExportLoopsTask
{
public:
    ExportRenderedSampleTask (SonivoEngine& engine, const juce::Array<int>& selectedLoops);

private:
    juce::File exportLoop (SonivoLoop& loop) override;
};
