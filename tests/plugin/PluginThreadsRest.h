#pragma once

// Whether the threads a hosted plug-in started in this process (its worker threads, which the
// host cannot ask) have work in hand, as the system sees them (Linux: /proc/self/task). The
// plug-in's thread names do not help: the system keeps only names of up to 15 characters.

#include <juce_core/juce_core.h>

#include "tests/support/MessagePump.h"

#include <set>

namespace sonivo::test
{
/** The ids of this process's threads. */
inline std::set<juce::String> threadIdsOfThisProcess ()
{
    std::set<juce::String> ids;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false,
                                                            "*", juce::File::findDirectories))
        ids.insert (entry.getFile ().getFileName ());
    return ids;
}

/** A thread's name as the system keeps it (its first 15 characters). */
inline juce::String threadName (const juce::String& id)
{
    return juce::File ("/proc/self/task")
        .getChildFile (id)
        .getChildFile ("comm")
        .loadFileAsString ()
        .trim ();
}

/** The threads started after the one named `first` (ids grow with each new thread), or none
    when there is no such thread. The framework's timer threads are left out: they wake for
    every timer and never rest on a busy machine, and they do none of the plug-in's work. */
inline std::set<juce::String> threadsStartedAfter (const juce::String& first)
{
    juce::int64 firstId = -1;
    const auto ids = threadIdsOfThisProcess ();
    for (const auto& id : ids)
        if (threadName (id) == first)
            firstId = juce::jmax (firstId, id.getLargeIntValue ());
    std::set<juce::String> started;
    if (firstId >= 0)
        for (const auto& id : ids)
            if (id.getLargeIntValue () > firstId && threadName (id) != "JUCE Timer")
                started.insert (id);
    return started;
}

/** What the system says of a set of threads now: whether one of them waits on the disk (a
    sample being read), and the processor time they have used so far, in nanoseconds. Threads
    that have ended count no more. */
struct ThreadsActivity
{
    bool anyOnDisk = false;
    juce::int64 runNanoseconds = 0;
};

inline ThreadsActivity lookAtThreads (const std::set<juce::String>& ids)
{
    ThreadsActivity seen;
    const juce::File tasks ("/proc/self/task");
    for (const auto& id : ids)
    {
        const auto task = tasks.getChildFile (id);
        // "<tid> (<name>) <state> ...", and the run time as the first field of schedstat.
        const auto stat = task.getChildFile ("stat").loadFileAsString ();
        const auto state =
            stat.fromLastOccurrenceOf (")", false, false).trimStart ().substring (0, 1);
        seen.anyOnDisk = seen.anyOnDisk || state == "D";
        seen.runNanoseconds += task.getChildFile ("schedstat")
                                   .loadFileAsString ()
                                   .upToFirstOccurrenceOf (" ", false, false)
                                   .getLargeIntValue ();
    }
    return seen;
}

/** Runs the message loop until the threads have rested for quietMs: all of them together used
    less than 10 ms of processor time meanwhile and none was seen waiting on the disk at a look
    (every 10 ms). A thread that only wakes to look at its queue uses microseconds; one that
    renders or decodes uses far more, even with a small share of a busy machine. Whether a
    thread runs or waits for a processor at a look says nothing: the plug-in's idle threads
    wake several times a second to look at their queues, and on a busy machine each such wake
    waits for a processor long enough to be seen at a good part of the looks (on 2 cores with
    7 runnable processes each, at 38 to 67 % of them), so that a second without such a sighting
    may never come. False when they have not rested within timeoutMs. */
inline bool waitUntilThreadsRest (const std::set<juce::String>& ids, int quietMs, int timeoutMs)
{
    constexpr juce::int64 restingNanoseconds = 10000000;
    const auto deadline = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
    auto restingSince = juce::Time::getMillisecondCounter ();
    auto atStart = lookAtThreads (ids);
    while (juce::Time::getMillisecondCounter () < deadline)
    {
        pumpMessagesFor (10);
        const auto now = lookAtThreads (ids);
        if (now.anyOnDisk || now.runNanoseconds - atStart.runNanoseconds >= restingNanoseconds)
        {
            restingSince = juce::Time::getMillisecondCounter ();
            atStart = now;
        }
        if (juce::Time::getMillisecondCounter () - restingSince >= (juce::uint32)quietMs)
            return true;
    }
    return false;
}
} // namespace sonivo::test
