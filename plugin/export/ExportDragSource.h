#pragma once

#include "plugin/export/ExportTask.h"

#include <memory>

class SonivoEngine;

/** The component from which the user drags the loop being edited out of the plug-in as a
    WAV file: a drag renders the loop (its ExportTask, behind the task's progress window) and
    offers the written file to the system's drag and drop; a render that failed offers
    nothing.

    Lifecycle: the component connector gives it its task when it binds it to an engine
    (createExportTask); it owns the task until it is destroyed; the engine outlives it.
    Threads: message thread only. */
class ExportDragSource : public juce::Component
{
public:
    ExportDragSource ();
    ~ExportDragSource () override;

    /** Gives the drag source a task for the engine, unless it has one already. */
    static void createExportTask (ExportDragSource& source, SonivoEngine& engine);

    ExportTask* getTask () const noexcept { return task.get (); }

    /** Runs the task modally and returns the file it wrote, or an empty file when there is
        no task or the render failed. */
    juce::File renderForDrag ();

    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    std::unique_ptr<ExportTask> task;
    SonivoEngine* engine = nullptr;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE (ExportDragSource)
};
