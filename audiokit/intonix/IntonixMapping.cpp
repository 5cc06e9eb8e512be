/*
 * Holds the table of named scales and the editable mapping from each pitch class to the one it is
 * corrected to. A scale becomes a mapping through assign, which writes entry by entry through
 * setEntry, and findScaleName goes the other way from enabled targets to a table row. Entries are
 * changed under the lock and reported after it is released, using copies taken inside.
 */
#include "audiokit/intonix/IntonixMapping.h"

namespace tvnControllableAudio
{
const juce::Array<IntonixScale>& getIntonixScales ()
{
    static const juce::Array<IntonixScale> scales = []
    {
        // Row 0 has to stay "major": IntonixParameterSet builds the map point defaults from it.
        const IntonixScale rows[] = {
            {"major", {0, 2, 4, 5, 7, 9, 11}},
            {"minor", {0, 2, 3, 5, 7, 8, 10}},
            {"penta maj", {0, 2, 4, 7, 9}},
            {"penta min", {0, 3, 5, 7, 10}},
            {"maj min", {0, 2, 3, 4, 5, 7, 9, 10, 11}},
            {"harmonic", {0, 2, 3, 5, 7, 8, 11}},
            {"melodic", {0, 2, 3, 5, 7, 9, 11}},
            {"dorian", {0, 2, 3, 5, 7, 9, 10}},
            {"phrygian", {0, 1, 3, 5, 7, 8, 10}},
            {"lydian", {0, 2, 4, 6, 7, 9, 11}},
            {"mixolydian", {0, 2, 4, 5, 7, 9, 10}},
            {"locrian", {0, 1, 3, 5, 6, 8, 10}},
            {"gypsy I", {0, 2, 3, 6, 7, 8, 11}},
            {"gypsy II", {0, 1, 4, 5, 7, 8, 11}},
            {"japanese", {0, 1, 5, 7, 8}},
            {"east asia", {0, 1, 3, 7, 8}},
            {"fourth", {0, 5}},
            {"fifth", {0, 7}},
            {"one note", {0}},
        };
        return juce::Array<IntonixScale> (rows, (int)std::size (rows));
    }();
    return scales;
}

const juce::StringArray& getIntonixNoteNames ()
{
    static const juce::StringArray names{"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
    return names;
}

IntonixMapping::IntonixMapping ()
{
    for (int i = 0; i < 12; ++i)
    {
        const juce::ScopedLock sl (lock);
        entries.add ({i, i, true});
    }
}

IntonixMapping::~IntonixMapping ()
{
    // Weak references turn null before anything else is taken down.
    masterReference.clear ();
    if (listeners != nullptr)
        listeners->clear ();
}

int IntonixMapping::size () const
{
    const juce::ScopedLock sl (lock);
    return entries.size ();
}

IntonixMapping::Entry IntonixMapping::getEntry (int index) const
{
    const juce::ScopedLock sl (lock);
    // An index out of range yields a default Entry (note 0, target 0, enabled), not an error.
    return entries[index];
}

void IntonixMapping::setEntry (int index, int target, bool enabled, int mode, bool force)
{
    // Copies of both states let the listeners run without the lock, so they may call back into the
    // mapping or take other locks.
    Entry previous, current;
    {
        const juce::ScopedLock sl (lock);
        // A bad index is dropped without telling the listeners, even with force. The target is
        // stored as given, without a range check.
        if (!juce::isPositiveAndBelow (index, entries.size ()))
            return;
        previous = entries.getReference (index);
        entries.getReference (index).target = target;
        entries.getReference (index).enabled = enabled;
        current = entries.getReference (index);
    }
    if (mode == silent)
        return;
    if (!force && current.target == previous.target && current.enabled == previous.enabled)
        return;
    if (listeners != nullptr)
        listeners->call ([&] (Listener& l) { l.mappingChanged (current, previous, mode); });
}

void IntonixMapping::assign (const IntonixScale& scale)
{
    // An empty set has no first or last note to fall back on, and the lookup below would
    // dereference its end.
    if (scale.notes.empty ())
        return;
    for (int i = 0; i < size (); ++i)
    {
        // The greatest scale note not above i; the smallest when every note lies above.
        auto above = scale.notes.upper_bound (i);
        // For "minor", i = 4 finds 5 as the next higher note and steps back to 3. For a set {2,
        // 5}, i = 0 has nothing to step back to and takes 2.
        const int note = above == scale.notes.begin () ? *scale.notes.begin () : *std::prev (above);
        setEntry (i, note, true, edit, true);
    }
}

IntonixScale IntonixMapping::findScaleName (const Entry* entries, int count)
{
    // The major mapping 0 0 2 2 4 5 5 7 7 9 9 11 collapses to seven notes and matches "major". The
    // identity mapping gives twelve, which match no row, so its name is empty.
    std::set<int> targets;
    for (int i = 0; i < count; ++i)
        if (entries[i].enabled)
            targets.insert (entries[i].target);
    for (const auto& scale : getIntonixScales ())
        if (scale.notes == targets)
            return scale;
    return {{}, targets};
}

void IntonixMapping::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;
    if (listeners == nullptr)
        listeners = std::make_unique<OrderedListenerList<Listener>> ();
    listeners->add (listener); // ignores one already registered
}

void IntonixMapping::removeListener (Listener* listener)
{
    if (listeners != nullptr)
        listeners->remove (listener);
}

void IntonixMapping::callListeners (void (Listener::*callback) (int), int note)
{
    // The callback is one of the int-taking Listener methods, such as mappingEditStarted, which
    // lets one function announce both the start and the end of an edit.
    if (listeners != nullptr)
        listeners->call ([&] (Listener& l) { (l.*callback) (note); });
}
} // namespace tvnControllableAudio
