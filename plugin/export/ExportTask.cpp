/*
 * Looks up the edited loop through the engine's parameter and renders it on the task's thread.
 */
#include "plugin/export/ExportTask.h"

#include "engine/core/SonivoEngine.h"

ExportTask::ExportTask (SonivoEngine& e)
    : juce::ThreadWithProgressWindow ("bouncing current loop...", false, false), engine (e)
{
}

ExportTask::~ExportTask () = default;

void ExportTask::run ()
{
    auto* index = engine.getControllable ()->findParameter ("editLoopIndex");
    if (index != nullptr)
        if (auto* loop = engine.getLoop (index->getValue ()->getAsInt ()))
            engine.renderLoopToFile (*loop);
    // Also reached when no loop was found, so it signals the end, not success.
    done = true;
}
