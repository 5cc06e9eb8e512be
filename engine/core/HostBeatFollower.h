#pragma once

#include <atomic>

/** Measures how far a stretched mix has drifted from the beat of a host that tells its beat
    position. The mix sounds content rendered at the master tempo; a beat of the host is to
    sound a beat of that content. The follower keeps the content position and the host's beat
    of one moment (the reference), and for each later block gives the content frames by which
    the mix lags the host there (negative: it is ahead). So a tempo change that falls inside
    a host block, which the host can only tell with the next block's beat position, or a
    tempo that moves every block, never leaves the mix off for good.

    It takes a new reference instead (a lag of 0) at the first block, after forget, when the
    content's frames per beat change (a new master tempo), and where the lag is beyond a
    quarter of a beat, which no tempo change inside one block explains: the host jumped (it
    loops, or its play head was moved).

    This is bookkeeping only; the master chain moves the mix.
    Lifecycle: a plain member of the master chain.
    Threads: lagAt on the audio thread only; forget from any thread.
*/
class HostBeatFollower
{
public:
    /** The content frames by which the mix lags the host's beat at the start of a block.
        beat: the host's beat position there; content: the content frames the mix has sounded
        so far; framesPerBeat: content frames per beat at the master tempo. */
    double lagAt (double beat, double content, double framesPerBeat) noexcept;

    /** The next block takes a new reference. */
    void forget () noexcept { forgetRequested.store (true, std::memory_order_relaxed); }

private:
    bool referenced = false;
    double referenceBeat = 0.0, referenceContent = 0.0, referencePerBeat = 0.0;
    std::atomic<bool> forgetRequested{false};
};
