#pragma once

namespace tvnControllableLib
{
/** Whether the calling thread is the message thread, as juce::MessageManager answers.
    JUCE's answer takes a plain mutex on every call, and a parameter changed on the audio thread
    asks it once per change (every loop's position, every block). A thread inside an
    AudioThreadScope never asks JUCE: the message thread takes that mutex all the time, and a
    real-time thread waiting for it waits as long as the message thread is kept off the
    processor. Such a thread compares itself with the thread that JUCE last confirmed as the
    message thread, without a lock.

    Within a ScopedMessageThreadCheck a thread that was not the message thread when the
    outermost scope opened is told so without asking again: only the thread itself can make
    itself the message thread (setCurrentThreadAsMessageThread, or creating the
    MessageManager), which it does not do while it runs inside the scope. The message thread
    itself asks JUCE every time, since another thread may take that role from it.
*/
bool isMessageThread() noexcept;

/** Whether the calling thread is the one JUCE last confirmed as the message thread (to a call
    of isMessageThread or a ScopedMessageThreadCheck made outside a render), without a lock and
    without asking JUCE. A thread that made itself the message thread since then reads as
    another thread until it asks once. */
bool isConfirmedMessageThread() noexcept;

/** Marks the calling thread's span in which isMessageThread may reuse its first answer; open
    one around a render call. Nests; the answer is dropped when the outermost scope closes.

    Lifecycle: a stack object on the thread it marks.
    Threads: affects the calling thread only.
*/
class ScopedMessageThreadCheck
{
public:
    ScopedMessageThreadCheck() noexcept;
    ~ScopedMessageThreadCheck();

    ScopedMessageThreadCheck (const ScopedMessageThreadCheck&) = delete;
    ScopedMessageThreadCheck& operator= (const ScopedMessageThreadCheck&) = delete;
};
} // namespace tvnControllableLib
