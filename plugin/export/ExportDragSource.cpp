/*
 * Turns a drag gesture into one blocking render followed by a system file drag, with the engine's
 * last rendered path linking the two.
 */
#include "plugin/export/ExportDragSource.h"

#include "engine/core/SonivoEngine.h"

ExportDragSource::ExportDragSource () = default;

ExportDragSource::~ExportDragSource () = default;

void ExportDragSource::createExportTask (ExportDragSource& source, SonivoEngine& engine)
{
    // A source that has its task keeps it and its engine, even when called with another engine.
    if (source.task != nullptr)
        return;
    source.engine = &engine;
    source.task = std::make_unique<ExportTask> (engine);
}

juce::File ExportDragSource::renderForDrag ()
{
    if (task == nullptr || engine == nullptr)
        return {};
    // Blocks until the task's thread has ended, so the path is read after the render.
    task->runThread ();
    const auto path = engine->getLastRenderedFile ();
    if (path.isEmpty () || !juce::File (path).existsAsFile ())
        return {};
    return juce::File (path);
}

void ExportDragSource::mouseDrag (const juce::MouseEvent&)
{
    if (dragStarted)
        return;
    // Set before the render, because its modal loop can deliver further drag events.
    dragStarted = true; // one render per drag gesture
    const auto file = renderForDrag ();
    if (file != juce::File ())
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({file.getFullPathName ()},
                                                                   false, this);
}

void ExportDragSource::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
}
