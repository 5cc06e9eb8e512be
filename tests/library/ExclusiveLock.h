#pragma once

#include <juce_core/juce_core.h>

struct sqlite3;

namespace sonivo::test
{
/** Another connection to a database file that holds its exclusive lock while alive, as a
    program in the middle of a long write does (waiting up to ten seconds for a reader of this
    process that is finishing). */
class ExclusiveLock
{
public:
    explicit ExclusiveLock (const juce::File& file);
    ~ExclusiveLock();

    ExclusiveLock (const ExclusiveLock&) = delete;
    ExclusiveLock& operator= (const ExclusiveLock&) = delete;

private:
    sqlite3* handle = nullptr;
};

/** While alive, a statement of the code under test that meets a lock waits for ten minutes: a
    test that gets through shows that nothing waited for the lock. */
struct LongBusyTimeout
{
    LongBusyTimeout();
    ~LongBusyTimeout();
};

/** The file's whole content (empty for a missing file or a folder). */
juce::MemoryBlock fileBytes (const juce::File& file);
} // namespace sonivo::test
