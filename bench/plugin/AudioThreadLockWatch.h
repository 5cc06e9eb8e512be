#pragma once

/** Notices every time the audio thread finds a mutex held by another thread.

    This program defines pthread_mutex_lock (and exports it, so that the plug-in it loads calls
    it too: std::mutex and juce::CriticalSection both go there). On the thread marked as the
    audio thread it first tries the mutex; when another thread holds it, it records the wait
    (the mutex, the time until it was taken, the block, the caller's stack) and then takes it.
    It also sends the holder a signal whose handler records the holder's own stack, which
    shows where that thread held the mutex (one holder at a time; the signal is a real-time
    one nothing else here uses). Every other call goes straight to the C library's function.

    Lifecycle: process-wide; markCurrentThreadAsAudio once on the audio thread.
    Threads: the record is written by the audio thread only and read once it has stopped.
*/
namespace AudioThreadLockWatch
{
constexpr int maxRecorded = 256;
constexpr int maxFrames = 32;

struct Wait
{
    const void* mutex = nullptr;
    int holder = 0; // the thread that held it, as the mutex told just after the failed try
    long block = -1;
    float micros = 0.0f;
    void* frames[maxFrames] = {};
    int numFrames = 0;
    void* holderFrames[maxFrames] = {};
    int numHolderFrames = 0; // 0 when the holder's stack could not be caught
};

/** Resolves the C library's function and installs the holders' signal handler; call early in
    main, before any other thread starts. */
void initialise ();

void markCurrentThreadAsAudio ();

/** The block the audio thread is in (-1 between blocks): waits are recorded with it. */
void setBlock (long block);

/** Locks the audio thread asked for in blocks, and the waits among them (all of them, also
    beyond the ones recorded). */
long getLocksInBlocks ();
long getWaitsInBlocks ();

int getNumRecorded ();
const Wait& getRecorded (int index);
} // namespace AudioThreadLockWatch
