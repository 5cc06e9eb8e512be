#pragma once

#include <optional>

/** A host's beat position that a plug-in format's entry reads itself for the block it is
    about to render, where the framework's wrapper does not pass it on: an LV2 host may tell
    its position in bars and beats within the bar only, as jalv does under a JACK transport,
    and the wrapper reads only the running beat. The entry tells it (Scope) around its call
    into the wrapper; the processor, called inside that call on the same thread, takes it when
    the wrapper's position holds no beat position of its own.

    Threads: one value per thread, so instances rendered on different threads keep theirs
    apart; a scope lives on the stack of the thread that renders.
*/
class FormatBeatPosition
{
public:
    /** The beat position told for the block being rendered on this thread, if any. */
    static std::optional<double> current () noexcept { return told; }

    /** Tells beat (or none) for what is rendered on this thread while it lives. */
    class Scope
    {
    public:
        explicit Scope (std::optional<double> beat) noexcept : previous (told) { told = beat; }
        ~Scope () { told = previous; }
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        const std::optional<double> previous;
    };

private:
    inline static thread_local std::optional<double> told;
};
