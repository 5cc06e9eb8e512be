#pragma once

#include "audiokit/intonix/OrderedListenerList.h"

#include <juce_core/juce_core.h>

#include <set>

namespace tvnControllableAudio
{
/** A named set of pitch classes (semitones 0..11 from the root, always holding 0). */
struct IntonixScale
{
    juce::String name;
    std::set<int> notes;
};

/** The named scales in the order scale lists show them; also the tie-break of
    IntonixMapping::findScaleName. Built once, read-only. */
const juce::Array<IntonixScale>& getIntonixScales ();

/** The twelve note names, index = pitch class ("C" .. "B"). */
const juce::StringArray& getIntonixNoteNames ();

/** The editable choice of the pitch correction: for each pitch class counted from the key's
    root, the class it is corrected to and whether it takes part. It is a model object that
    views share and mirror into the chain's "intonix.mapPoint0".."intonix.mapPoint11"; it is
    not read by audio code.

    Listeners hear of a change made in the edit or from-parameter mode unless nothing changed
    and no force flag was given, and never in the silent mode. They are called in the order
    they were added, after the entries' lock is released, on the thread that made the change.

    Lifecycle: created with the identity mapping; weak references to it turn null when it is
    destroyed.
    Threads: meant for the message thread; single entry reads and writes take a recursive
    lock, so they are atomic towards any other thread.
*/
class IntonixMapping
{
public:
    struct Entry
    {
        int note = 0;
        int target = 0;
        bool enabled = true;
    };

    /** How setEntry was asked to tell its listeners. */
    enum ChangeMode
    {
        edit = 0,
        fromParameter = 1,
        silent = 2
    };

    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void mappingEditStarted (int /*note*/) {}
        virtual void mappingChanged (Entry newEntry, Entry previousEntry, int mode) = 0;
        virtual void mappingEditEnded (int /*note*/) {}
    };

    IntonixMapping ();
    ~IntonixMapping ();

    Entry getEntry (int index) const;

    /** Writes target and enabled of entry index (0..11); see ChangeMode for who is told. */
    void setEntry (int index, int target, bool enabled, int mode, bool force);

    /** Corrects every class down to the nearest scale note at or below it, all enabled,
        telling the listeners of all twelve entries in index order. */
    void assign (const IntonixScale& scale);

    /** The first scale whose notes are exactly the enabled targets (duplicates collapse), or
        an empty name with the collected set. */
    static IntonixScale findScaleName (const Entry* entries, int count);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    void callListeners (void (Listener::*callback) (int), int note);

private:
    int size () const;

    juce::CriticalSection lock;
    juce::Array<Entry> entries;
    std::unique_ptr<OrderedListenerList<Listener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (IntonixMapping)
    JUCE_DECLARE_NON_COPYABLE (IntonixMapping)
};
} // namespace tvnControllableAudio
