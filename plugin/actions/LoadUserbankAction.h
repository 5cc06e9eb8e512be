#pragma once

#include "engine/core/SonivoEngine.h"

#include <juce_data_structures/juce_data_structures.h>

/** Loads a userbank file (the state XML with the engine under "engine") into the whole
    engine, as an undoable edit. perform snapshots every saved engine value, then restores the
    file; a file that is missing, unreadable or not XML (or refused by BoundedXmlReader)
    changes nothing, logs why with the file's name and shows "Failed to restore state" / "The
    file was not in the expected format". perform always succeeds, so
    the load always enters the history. undo writes the snapshot back. After every restore the
    mixer's solo and mute bits follow the loops' restored flags.

    Lifecycle: built by the editor's "Load Userbank" command and handed to the player
    instance's undo manager; the engine must outlive it.
    Threads: message thread only.
*/
class LoadUserbankAction : public juce::UndoableAction
{
public:
    LoadUserbankAction (SonivoEngine* engine, const juce::File& file);

    bool perform () override;
    bool undo () override;

private:
    SonivoEngine* const engine;
    const juce::File file;
    juce::XmlElement capturedState{"empty"};

    JUCE_DECLARE_NON_COPYABLE (LoadUserbankAction)
};

/** A snapshot of every saved value of the engine (no prefix). */
juce::XmlElement saveEngineState (SonivoEngine& engine);

/** Writes a snapshot of saveEngineState back and brings the mixer's bits in line with the
    loops' restored flags; the restore's status (0 success). */
int restoreEngineState (SonivoEngine& engine, const juce::XmlElement& state);

/** Logs why a userbank could not be read (a reason that names it) under "Userbank". */
void logUserbankRefusal (const juce::String& reason);

/** The mixer's bits follow every loop's "muted" and "soloed" flags. */
void adoptRestoredLoopFlags (SonivoEngine& engine);

/** Takes the master tempo entries of 0 (or below) out of a saved state (root "state", groups of "p"
    entries). A player that never had a tempo saves 0 ("no tempo yet"); restored as it is, the
    tempo parameters would clamp it to their 30 bpm minimum and every loop would be stretched
    to that. Without the entries the current tempo stays: none in a new player, so the first
    loaded loop sets it. Entries that are not numbers at all (NaN, infinities) stay, for the
    tempo values to refuse. Used for plug-in states and stored userbanks alike. */
void forgetUnsetTempos (juce::XmlElement& state);

/** Takes the master stretch mode ("master.durmixProcMode") out of a saved state. The master
    chain sets its own stretch engine and no view offers to change it, but every state saves
    it: restored, a state saved by an older player would bring back the engine the master no
    longer uses. Every loop's own mode is restored as saved. */
void keepMasterStretchMode (juce::XmlElement& state);

/** Everything a restored plug-in state or userbank leaves out: forgetUnsetTempos, then
    keepMasterStretchMode. The entries stay in the files; only their values are not taken. */
void leaveOutUnrestoredEntries (juce::XmlElement& state);

/** Loads a saved state (the engine under "engine") into the engine: the loops' combined
    values follow the restored inputs (LoopCombinationsAfterRestore), and loops the state
    describes without pitch and formant slices ("pitchSemitones.slices",
    "formantFactor.slices") take neutral ones: a state saved before loops kept them sounded
    without, and loading it over a loop that has some must not keep them. Used for plug-in
    states, userbanks and usersamples; the serializer's status (0 success). */
int loadSavedEngineState (SonivoEngine& engine, const juce::XmlElement& state);
