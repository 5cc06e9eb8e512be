#pragma once

#include "engine/core/SonivoEngine.h"

#include <juce_data_structures/juce_data_structures.h>

/** Saves every saved engine value as a userbank file: the state XML with the engine under
    "engine", UTF-8 with CR LF line ends. Every pooled prepared sample is queued for the disk
    cache as well, whether or not the file was written. perform reports whether the file was
    written; a save cannot be undone (undo fails), and the editor performs it directly,
    outside the history.

    The file is written through a work file beside it, renamed over it when whole; one left by
    a save that was killed is removed before the next save of that file, and in the userbank
    folder at the player's start (removeLeftoversIn, see SaveLeftovers).

    Lifecycle: exists for the one call. Threads: message thread only.
*/
class SaveUserbankAction : public juce::UndoableAction
{
public:
    SaveUserbankAction (SonivoEngine* engine, const juce::File& file);

    bool perform () override;
    bool undo () override { return false; }

    /** Removes the work files of userbank saves that a killed save left in the folder. */
    static void removeLeftoversIn (const juce::File& folder);

private:
    SonivoEngine* const engine;
    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE (SaveUserbankAction)
};
