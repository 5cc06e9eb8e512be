#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Looks at the library database file before anything reads its schema or writes to it, so
    that a file another program holds locked, or a damaged one, is found in a bounded time and
    reported for what it is, instead of every schema statement waiting out the busy timeout
    in turn, or a damaged file opening as an empty library that later writes fail on.

    inspect() reads the file's header (a SQLite file of a sane page size, not shorter than the
    header says unless a hot journal is about to restore it) and then its list of tables in one
    read transaction that waits at most lockWaitMs for another connection's lock. It opens the
    file without creating it and writes nothing; a missing or empty file is usable (the library
    creates it). A file with tables of which none is the library's ("SchemaVersion" or
    "Soundbank") is another program's database, and counted as damaged: nothing may write
    the library's tables into it.

    The check itself takes no lock and keeps nothing; any thread. The library runs it through
    a WaitRunner, which the programs use to keep their message thread dispatching while it
    waits (see LibraryOpeningWait).
*/
class LibraryFileCheck
{
public:
    /** How long the check waits for another program's lock: a writer's commit holds one for
        well under this; a lock held longer is another program working on the file. */
    static constexpr int defaultLockWaitMs = 2000;

    enum class State
    {
        usable,
        locked,
        damaged
    };

    struct Result
    {
        State state = State::usable;
        juce::String reason; ///< why it is locked or damaged, in a few words

        /** For the user: which file, what is wrong and what to do; empty when usable. */
        juce::String describe (const juce::File& file) const;
        /** The title of the message that shows describe(). */
        juce::String getTitle() const;
    };

    static Result inspect (const juce::File& file, int lockWaitMs = defaultLockWaitMs);

    /** Runs work (the check) to its end and returns then; where it runs is the runner's. */
    using WaitRunner = std::function<void (const std::function<void()>& work)>;

    /** Runs it on the calling thread. */
    static void runHere (const std::function<void()>& work);

    LibraryFileCheck() = delete;
};
