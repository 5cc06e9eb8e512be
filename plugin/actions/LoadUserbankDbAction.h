#pragma once

#include "engine/core/SonivoEngine.h"

#include <juce_data_structures/juce_data_structures.h>

/** Loads a userbank stored in the library database (the row of table "Userbank" whose "url"
    is the given "userbank:" URL) into the whole engine, as an undoable edit.

    perform snapshots every saved engine value, then restores the row's state XML and marks
    every loop "adjusting" so that the samples are prepared again. No row for the URL changes
    nothing and shows nothing. A row whose text is not XML shows "Failed to load Userbank" /
    "There was an error trying to load the userbank." and restores nothing. perform always
    succeeds, so the load always enters the history; undo writes the snapshot back. After
    every restore the mixer's solo and mute bits follow the loops' restored flags.

    Lifecycle: built by the keys' drop code and handed to the player instance's undo manager;
    the engine and the library database must outlive it.
    Threads: message thread only.
*/
class LoadUserbankDbAction : public juce::UndoableAction
{
public:
    LoadUserbankDbAction (SonivoEngine* engine, const juce::String& userbankUrl);

    bool perform () override;
    bool undo () override;

private:
    SonivoEngine* const engine;
    const juce::String url;
    juce::XmlElement capturedState{"empty"};

    JUCE_DECLARE_NON_COPYABLE (LoadUserbankDbAction)
};
