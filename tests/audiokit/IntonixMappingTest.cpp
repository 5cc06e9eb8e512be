/*
 * Exercises a note mapping of twelve entries, each with a target and an enabled flag, through its
 * public calls alone. The first tests cover the entries themselves: the identity a new mapping
 * starts from, assigning a scale, and finding a scale's name from the entries. The later ones
 * cover notifications: which writes are reported, and what order and membership hold when
 * listeners change the list or the mapping from inside a callback. Recorder keeps the reported
 * changes for comparison, and its hook lets a test act in the middle of a pass. The last test ties
 * weak references to the mapping's lifetime.
 */
#include "audiokit/intonix/IntonixMapping.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tvnControllableAudio;

namespace
{
struct Change
{
    IntonixMapping::Entry now, before;
    int mode;
};

// Stores each change before running the hook, so a hook can read the change it is being called for
// with changes.back ().
class Recorder : public IntonixMapping::Listener
{
public:
    void mappingChanged (IntonixMapping::Entry now, IntonixMapping::Entry before, int mode) override
    {
        changes.push_back ({now, before, mode});
        if (onChange)
            onChange ();
    }
    std::vector<Change> changes;
    std::function<void ()> onChange;
};

std::vector<int> targetsOf (const IntonixMapping& m)
{
    std::vector<int> t;
    for (int i = 0; i < 12; ++i)
        t.push_back (m.getEntry (i).target);
    return t;
}

// The result carries a name and a note set, and the set is filled in even when no scale matches
// and the name is empty.
IntonixScale nameOf (const IntonixMapping& m)
{
    IntonixMapping::Entry e[12];
    for (int i = 0; i < 12; ++i)
        e[i] = m.getEntry (i);
    return IntonixMapping::findScaleName (e, 12);
}

// Throws on an unknown name, so a misspelt scale in a test table fails the test instead of
// comparing against some other scale. The reference points into the list itself.
const IntonixScale& scaleNamed (const char* name)
{
    for (auto& s : getIntonixScales ())
        if (s.name == name)
            return s;
    throw std::runtime_error (name);
}
} // namespace

TEST (IntonixMapping, ANewMappingIsTheIdentityAndHasNoScaleName)
{
    IntonixMapping m;
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (m.getEntry (i).note, i);
        EXPECT_EQ (m.getEntry (i).target, i);
        EXPECT_TRUE (m.getEntry (i).enabled);
    }
    const auto scale = nameOf (m);
    EXPECT_TRUE (scale.name.isEmpty ());
    EXPECT_EQ (scale.notes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// A class that is not in the scale takes the closest scale note below it. With "japanese", whose
// notes are 0, 1, 5, 7 and 8, class 4 goes down to 1 although 5 is nearer, and class 11 goes to 8.
TEST (IntonixMapping, AssignMovesEveryClassDownToTheNearestScaleNote)
{
    struct Case
    {
        const char* scale;
        std::vector<int> targets;
    };
    const Case cases[] = {
        {"major", {0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11}},
        {"fifth", {0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7}},
        {"one note", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"japanese", {0, 1, 1, 1, 1, 5, 5, 7, 8, 8, 8, 8}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        IntonixMapping m;
        // Entry 3 is disabled first, since on a fresh mapping the enabled check below would pass
        // even if assign left the flags alone.
        m.setEntry (3, 3, false, IntonixMapping::silent, false);
        m.assign (scaleNamed (c.scale));
        EXPECT_EQ (targetsOf (m), c.targets);
        EXPECT_TRUE (m.getEntry (3).enabled) << "assign enables every entry";
        EXPECT_EQ (nameOf (m).name, c.scale);
    }
}

// The round trip also requires the note sets to be distinct: two rows with the same notes but
// different names could not both be named back.
TEST (IntonixMapping, EveryScaleRowIsNamedBackAfterAssign)
{
    for (auto& scale : getIntonixScales ())
    {
        SCOPED_TRACE (scale.name);
        IntonixMapping m;
        m.assign (scale);
        EXPECT_EQ (nameOf (m).name, scale.name);
        EXPECT_EQ (nameOf (m).notes, scale.notes);
    }
    EXPECT_EQ (getIntonixScales ().size (), 19);
    EXPECT_EQ (getIntonixNoteNames ().joinIntoString (" "), "C C# D D# E F F# G G# A A# B");
}

TEST (IntonixMapping, FindScaleNameCollapsesDuplicatesAndSkipsDisabledEntries)
{
    IntonixMapping m;
    // With every entry disabled the identity targets are still there, but none of them counts, so
    // both name and notes come back empty.
    for (int i = 0; i < 12; ++i)
        m.setEntry (i, i, false, IntonixMapping::silent, false);
    EXPECT_TRUE (nameOf (m).name.isEmpty ());
    EXPECT_TRUE (nameOf (m).notes.empty ());

    m.setEntry (0, 0, true, IntonixMapping::silent, false);
    m.setEntry (7, 7, true, IntonixMapping::silent, false);
    EXPECT_EQ (nameOf (m).name, "fifth");
    m.setEntry (9, 7, true, IntonixMapping::silent, false);
    EXPECT_EQ (nameOf (m).name, "fifth") << "two entries targeting 7 count once";
    // The enabled targets are now 0, 5 and 7, which match no scale, yet the notes are still
    // reported.
    m.setEntry (5, 5, true, IntonixMapping::silent, false);
    EXPECT_TRUE (nameOf (m).name.isEmpty ());
    EXPECT_EQ (nameOf (m).notes, (std::set<int>{0, 5, 7}));
}

// A listener is told when the mode is not silent and either something changed or force is set.
// Silent wins over force, as the last row shows. Entry 4 starts enabled with target 4, so a row
// with those values is the unchanged one.
TEST (IntonixMapping, SetEntryTellsListenersByModeAndForce)
{
    struct Case
    {
        const char* what;
        int target;
        bool enabled;
        int mode;
        bool force;
        bool told;
    };
    const Case cases[] = {
        {"unchanged, no force", 4, true, IntonixMapping::edit, false, false},
        {"unchanged, forced", 4, true, IntonixMapping::edit, true, true},
        {"target changed", 2, true, IntonixMapping::edit, false, true},
        {"enabled changed", 4, false, IntonixMapping::fromParameter, false, true},
        {"silent change", 2, false, IntonixMapping::silent, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        IntonixMapping m;
        Recorder first, second;
        m.addListener (&first);
        m.addListener (&second);
        // Adding the same listener twice must not make it called twice, and a null listener is
        // ignored; the count of one below depends on both.
        m.addListener (&first);
        m.addListener (nullptr);
        m.setEntry (4, c.target, c.enabled, c.mode, c.force);
        EXPECT_EQ (m.getEntry (4).target, c.target) << "the entry is written in every mode";
        EXPECT_EQ (m.getEntry (4).enabled, c.enabled);
        // Stops the test here on a wrong count, because changes[0] is read below.
        ASSERT_EQ (first.changes.size (), c.told ? 1u : 0u);
        EXPECT_EQ (second.changes.size (), first.changes.size ());
        if (c.told)
        {
            EXPECT_EQ (first.changes[0].now.note, 4);
            EXPECT_EQ (first.changes[0].now.target, c.target);
            EXPECT_EQ (first.changes[0].before.target, 4);
            EXPECT_TRUE (first.changes[0].before.enabled);
            EXPECT_EQ (first.changes[0].mode, c.mode);
        }
    }
}

// Unlike an unforced setEntry, assign reports entries whose values stay the same. The first assign
// runs before the listener is added, so the twelve changes all come from the second.
TEST (IntonixMapping, AssignTellsAllTwelveEntriesEvenUnchanged)
{
    IntonixMapping m;
    m.assign (scaleNamed ("major"));
    Recorder r;
    m.addListener (&r);
    m.assign (scaleNamed ("major"));
    ASSERT_EQ (r.changes.size (), 12u);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (r.changes[(size_t)i].now.note, i);
        EXPECT_EQ (r.changes[(size_t)i].mode, IntonixMapping::edit);
    }
}

TEST (IntonixMapping, AListenerRemovedDuringACallIsNotCalledLaterInThatPass)
{
    IntonixMapping m;
    Recorder a, b;
    // Whichever is called first removes the other.
    a.onChange = [&] { m.removeListener (&b); };
    b.onChange = [&] { m.removeListener (&a); };
    m.addListener (&a);
    m.addListener (&b);
    m.setEntry (1, 0, true, IntonixMapping::edit, false);
    EXPECT_EQ (a.changes.size () + b.changes.size (), 1u);

    IntonixMapping n;
    Recorder c, added;
    // The hook runs in both passes, so the second one adds a listener that is already there.
    c.onChange = [&] { n.addListener (&added); };
    n.addListener (&c);
    n.setEntry (1, 0, true, IntonixMapping::edit, false);
    n.setEntry (2, 0, true, IntonixMapping::edit, false);
    EXPECT_EQ (c.changes.size (), 2u);
    ASSERT_EQ (added.changes.size (), 1u) << "first called by the next notification";
    EXPECT_EQ (added.changes.back ().now.note, 2);
    m.removeListener (&a);
    IntonixMapping never;
    never.removeListener (&a); // before any addListener: nothing happens
}

TEST (IntonixMapping, ListenersAreCalledInTheOrderTheyWereAdded)
{
    // Each listener logs its name on every callback; some also change the list from inside.
    class Logger : public IntonixMapping::Listener
    {
    public:
        Logger (char nameToLog, std::string& logToWrite) : name (nameToLog), log (logToWrite) {}
        void mappingChanged (IntonixMapping::Entry, IntonixMapping::Entry, int) override
        {
            log += name;
            if (onCall)
                onCall ();
        }
        // Does not run onCall, so the list is changed only in the first pass and the second shows
        // what that left behind.
        void mappingEditStarted (int) override { log += name; }
        char name;
        std::string& log;
        std::function<void ()> onCall;
    };

    struct Case
    {
        const char* what;
        // Runs once all three listeners are added and before the first pass.
        std::function<void (IntonixMapping&, Logger&, Logger&, Logger&)> arrange;
        const char* expected; // two passes: a change, then an edit start
    };
    // In "b removes a", the first pass logs abc and the second bc. Taking a out moves c down one
    // place, so a walk by plain index would step over c.
    const Case cases[] = {
        {"plain", [] (IntonixMapping&, Logger&, Logger&, Logger&) {}, "abcabc"},
        {"a re-added goes last",
         [] (IntonixMapping& m, Logger& a, Logger&, Logger&)
         {
             m.removeListener (&a);
             m.addListener (&a);
         },
         "bcabca"},
        {"b removes a during its call: c still follows",
         [] (IntonixMapping& m, Logger& a, Logger& b, Logger&)
         { b.onCall = [&m, &a] { m.removeListener (&a); }; },
         "abcbc"},
        {"a removes itself: b and c still follow",
         [] (IntonixMapping& m, Logger& a, Logger&, Logger&)
         { a.onCall = [&m, &a] { m.removeListener (&a); }; },
         "abcbc"},
        {"a removes c: c is not called later in that pass",
         [] (IntonixMapping& m, Logger& a, Logger&, Logger& c)
         { a.onCall = [&m, &c] { m.removeListener (&c); }; },
         "abab"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string log;
        IntonixMapping m;
        Logger a ('a', log), b ('b', log), cc ('c', log);
        for (auto* l : {&a, &b, &cc})
            m.addListener (l);
        c.arrange (m, a, b, cc);
        m.setEntry (1, 0, true, IntonixMapping::edit, false);
        m.callListeners (&IntonixMapping::Listener::mappingEditStarted, 1);
        EXPECT_EQ (log, c.expected);
    }
}

TEST (IntonixMapping, ANotificationFromInsideACallbackReachesEveryoneInOrderBeforeThePassGoesOn)
{
    // The first listener mirrors entry 1 into entry 2, as a view that keeps two entries
    // together would; the nested pass runs to its end before the outer one goes on.
    IntonixMapping m;
    std::string log;
    Recorder first, second;
    first.onChange = [&]
    {
        log += "1:" + std::to_string (first.changes.back ().now.note) + " ";
        // Only entry 1 is mirrored; without this test the nested change to entry 2 would set off
        // another one without end.
        if (first.changes.back ().now.note == 1)
            m.setEntry (2, 0, true, IntonixMapping::edit, false);
    };
    second.onChange = [&] { log += "2:" + std::to_string (second.changes.back ().now.note) + " "; };
    m.addListener (&first);
    m.addListener (&second);
    m.setEntry (1, 0, true, IntonixMapping::edit, false);
    // The second listener hears of entry 2 before entry 1, so a listener further down the list can
    // receive changes in the reverse of the order they began.
    EXPECT_EQ (log, "1:1 1:2 2:2 2:1 ");
}

TEST (IntonixMapping, WeakReferencesTurnNullWithTheMapping)
{
    juce::WeakReference<IntonixMapping> ref;
    {
        IntonixMapping m;
        ref = &m;
        EXPECT_EQ (ref.get (), &m);
    }
    EXPECT_EQ (ref.get (), nullptr);
}
