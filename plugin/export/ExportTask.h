#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class SonivoEngine;

/** Renders the loop being edited (the engine's "editLoopIndex") to a file for the drag-out,
    behind a progress window "bouncing current loop..." without progress bar or cancel
    button. The engine keeps the written path (SonivoEngine::getLastRenderedFile; empty when
    the render failed).

    Lifecycle: owned by the ExportDragSource it was made for, which runs it; done turns true
    when run has ended and stays true.
    Threads: run on the task's own thread; everything else on the message thread. */
class ExportTask : public juce::ThreadWithProgressWindow
{
public:
    explicit ExportTask (SonivoEngine& engine);
    ~ExportTask () override;

    void run () override;

    bool isDone () const noexcept { return done.load (); }

private:
    SonivoEngine& engine;
    std::atomic<bool> done{false};

    JUCE_DECLARE_NON_COPYABLE (ExportTask)
};
