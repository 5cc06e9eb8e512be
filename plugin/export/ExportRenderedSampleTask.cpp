/*
 * Supplies the per-key step of ExportLoopsTask by letting the engine render the loop.
 */
#include "plugin/export/ExportRenderedSampleTask.h"

#include "engine/core/SonivoEngine.h"

ExportRenderedSampleTask::ExportRenderedSampleTask (SonivoEngine& e, const juce::Array<int>& loops)
    : ExportLoopsTask (e, loops)
{
}

juce::File ExportRenderedSampleTask::exportLoop (SonivoLoop& loop)
{
    const auto path = engine.renderLoopToFile (loop);
    // An empty path becomes an empty file, which the base class never reveals.
    return path.isNotEmpty () ? juce::File (path) : juce::File ();
}
