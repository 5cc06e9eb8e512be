#pragma once

#include "engine/core/SonivoEngine.h"

#include <juce_data_structures/juce_data_structures.h>

/** Base of the undoable edits of one loop slot (load, clear, copy, move, paste, the key maps).
    perform takes a snapshot of the loop's saved values and then lets the subclass edit the
    loop (performAction); undo writes the snapshot back. A redo performs again, taking a fresh
    snapshot first, so no action needs to know how to reverse its own edit.

    A restore writes the loops' "muted" and "soloed" flags; the mixer's bits are then brought
    in line with them, as after a restored plug-in state, so that what the keys show and what
    sounds agree. The "editLoopIndex" selection is left as the last perform set it.

    Lifecycle: built by a view, handed to the player instance's undo manager, which performs
    it and keeps it for undo and redo until it discards it. The engine must outlive it.
    Threads: message thread only (inside the undo manager's calls).
*/
class AbstractLoopAction : public juce::UndoableAction
{
public:
    AbstractLoopAction (SonivoEngine* engine, int loopIndex);
    ~AbstractLoopAction () override;

    bool perform () override;
    bool undo () override;

    /** True unless the action cannot be performed at all (perform then changes nothing). */
    virtual bool canPerform ();
    /** The edit itself, on a loop that exists; its snapshot is taken. */
    virtual bool performAction () = 0;
    /** The engine's loop at loopIndex, or null for an index outside the loops. */
    virtual SonivoLoop* getLoop ();

    int getLoopIndex () const noexcept { return loopIndex; }
    const juce::XmlElement& getCapturedState () const noexcept { return capturedState; }

protected:
    /** Writes a snapshot back into a loop and brings the mixer's bits in line with the
        restored flags; the restore's status (0 success). */
    virtual int restoreLoopState (SonivoLoop& loop, int index, const juce::XmlElement& state);

    /** The engine's loop at an index (null outside the loops). */
    SonivoLoop* loopAt (int index) const;

    SonivoEngine* const engine;
    const int loopIndex;
    juce::XmlElement capturedState{"empty"};

    JUCE_DECLARE_NON_COPYABLE (AbstractLoopAction)
};

/** Sets a parameter of the controllable, found by exact name, through its value object; false
    when the controllable has no such parameter. */
bool setLoopBool (tvnControllableAPI::Controllable* controllable, const juce::String& name,
                  bool value);

/** Tells the listeners of the master chain's "masterBpm" that it changed (its value stays),
    so that tempo-dependent views and loops re-read it after loops were rewritten. */
void notifyMasterTempoListeners (SonivoEngine& engine);
