#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class SQLiteTransaction;

/** The user's edits of the library (ratings, tags, Vivaro pools) on their way to the file.

    The thread that makes an edit (the message thread) hands it over and goes on at once: it
    never waits for the file, which the other program may be writing for a while (an import).
    The queue's own thread writes the edits one after another, in the order they were made,
    each in a transaction of its own that begins immediate. An edit that meets another
    connection's lock waits for its turn (SQLiteTurns); one that did not get the file within
    the busy timeout is tried again until giveUpMs have passed since it was made, and only then
    given up. Every edit that is given up, or that fails for another reason (a damaged file, one
    no longer there), is reported through onFailure with a text for the user.

    Edits are held back while the queue is held (the library's check of the file is not done
    yet): nothing is written to a file that may turn out to be damaged.

    Lifecycle: owned by the library; the thread starts with the first edit. The destructor
    writes what is still queued, waiting for the file for at most the busy timeout, then stops
    the thread; what it could not write is reported.
    Threads: post, hold, release and waitUntilWritten from any thread; write, done and
    onFailure run on the queue's thread.
*/
class LibraryEditQueue : private juce::Thread
{
public:
    /** How long an edit keeps waiting for the file before it is given up. */
    static constexpr int giveUpMs = 120000;

    struct Edit
    {
        /** What the edit changes, for the user's message ("the rating of 2 samples"). */
        juce::String description;
        /** Writes the edit in the transaction; statement failures are reported on its
            connection. Returns a problem to tell the user although the rest was written (a
            sample that is no longer in the library), or an empty text. */
        std::function<juce::String (SQLiteTransaction&)> write;
        /** After the edit was written (true) or given up (false). */
        std::function<void (bool written)> done;
    };

    struct Failure
    {
        juce::String description; ///< the edit's
        juce::String reason;      ///< for the user, in a few words
        int code = 0;             ///< SQLite's primary result code, 0 when the rows were missing
    };

    LibraryEditQueue();
    ~LibraryEditQueue() override;

    void post (Edit edit);

    /** While held, edits wait before they are written. */
    void hold();
    void release();

    /** Waits until every edit made so far is written or given up; false when the time ran out
        first (a negative time waits without a limit). */
    bool waitUntilWritten (int timeoutMs);

    /** Told of every edit that failed. Set before the first edit; called on the queue's thread. */
    std::function<void (const Failure&)> onFailure;

private:
    void run() override;
    void writeOne (Edit& edit, double madeAt);

    struct Queued
    {
        Edit edit;
        double madeAt = 0.0;
    };

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Queued> queue;
    int writing = 0;
    bool held = false;
    bool closing = false;
};
