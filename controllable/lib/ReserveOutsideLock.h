#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tvnControllableLib
{
/** Makes room in items for at least wanted entries without allocating or freeing memory under
    lock, which the audio thread takes to read them: a larger vector is allocated outside the
    lock and swapped in under it, and the old storage is freed after it. The storage never
    shrinks. The size is read under the lock, so the copy holds every entry added meanwhile;
    a caller that already holds the (recursive) lock allocates under it after all.

    For containers that their owner edits under lock and that callers fill one entry at a time:
    try the insertion under the lock, and when there is no room, call this and try again. */
template <typename Entry>
void reserveOutsideLock (std::vector<Entry>& items, const juce::CriticalSection& lock, std::size_t wanted)
{
    std::vector<Entry> larger; // takes the old storage, freed after the lock
    for (;;)
    {
        std::size_t needed = 0;
        {
            const juce::ScopedLock sl (lock);
            if (items.capacity() >= wanted)
                return;
            needed = std::max (wanted, items.size());
            if (larger.capacity() >= needed)
            {
                larger.assign (items.begin(), items.end());
                items.swap (larger);
                return;
            }
        }
        larger.reserve (needed);
    }
}
} // namespace tvnControllableLib
