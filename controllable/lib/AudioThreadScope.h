#pragma once

namespace tvnControllableLib
{
/** Marks the calling thread as rendering audio while the scope lives; scopes nest. Code that
    would otherwise write to a stream, which can wait on the reader or the terminal for as long
    as they take, asks isRenderingAudio and leaves that writing to the message thread instead.
    A host's audio thread opens one around its block, and the engine around each render; a
    host's call outside the block (a new parameter value) opens one through HostCallScope.

    Lifecycle: a stack object on the thread it marks.
    Threads: affects the calling thread only; costs one thread-local counter, no lock.
*/
class AudioThreadScope
{
public:
    AudioThreadScope() noexcept;
    ~AudioThreadScope();

    AudioThreadScope (const AudioThreadScope&) = delete;
    AudioThreadScope& operator= (const AudioThreadScope&) = delete;

    /** Whether the calling thread is inside an AudioThreadScope. */
    static bool isRenderingAudio() noexcept;
};
} // namespace tvnControllableLib
