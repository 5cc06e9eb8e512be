#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Writes a file with the system's own calls, through a buffer of its own, and keeps the
    system's error number of the first write that failed, so that a full disk (ENOSPC, or
    EDQUOT for a full quota) is told apart from other failures.

    juce::FileOutputStream is not used for the downloader's large files: it takes a short
    write (what a file system does when it fills up in the middle of a write) for a failure
    without a cause, and its flush reports one as success, so the end of a download on a
    full disk looked like a transfer that ended early. Here a short write is continued until
    the system refuses with its error.

    Lifecycle: opens in its constructor (appending to the file or replacing it), writes its
    buffer and closes in its destructor. Threads: one at a time.
*/
class CheckedFileWriter
{
public:
    enum class Mode
    {
        append,
        replace
    };

    /** With a buffer of 0 every write goes to the file at once. */
    CheckedFileWriter (const juce::File& file, Mode mode, size_t bufferSize);
    ~CheckedFileWriter ();

    bool openedOk () const noexcept { return descriptor >= 0; }

    /** False once anything failed; nothing is written after a failure. */
    bool write (const void* data, size_t size);
    /** Hands what the buffer holds to the file. */
    bool flush ();
    /** Flushes, then has the system put the file on the disk. */
    bool sync ();
    /** Drops what the buffer holds and empties the file. */
    bool truncate ();

    /** The first failure was the disk's or the quota's lack of space. */
    bool isDiskFull () const noexcept;
    /** The system's text of the first failure; empty while there was none. */
    juce::String getErrorText () const;

    CheckedFileWriter (const CheckedFileWriter&) = delete;
    CheckedFileWriter& operator= (const CheckedFileWriter&) = delete;

private:
    bool writeToFile (const char* data, size_t size);
    bool fail (int number);

    int descriptor = -1;
    int errorNumber = 0;
    std::vector<char> buffer;
    size_t buffered = 0;
};
