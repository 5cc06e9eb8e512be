/*
 * Collects small writes in a buffer and hands them to writeToFile, the one place that calls the
 * system's write. A failing call stores its errno through fail, and the writing methods refuse to
 * go on once a number is stored, so the first failure is the one that isDiskFull and getErrorText
 * report.
 */
#include "downloader/webclient/CheckedFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

CheckedFileWriter::CheckedFileWriter (const juce::File& file, Mode mode, size_t bufferSize)
    : buffer (bufferSize)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::append ? O_APPEND : O_TRUNC);
    descriptor = ::open (file.getFullPathName ().toRawUTF8 (), flags, 0644);
    if (descriptor < 0)
        errorNumber = errno;
}

CheckedFileWriter::~CheckedFileWriter ()
{
    if (descriptor >= 0)
    {
        // The result is lost here, so a caller that must know whether the last bytes arrived calls
        // flush or sync before destruction.
        flush ();
        ::close (descriptor);
    }
}

bool CheckedFileWriter::write (const void* data, size_t size)
{
    if (descriptor < 0 || errorNumber != 0)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    // A buffer filled to its end is written at once, as is what does not fit it when empty.
    if (buffered + size >= buffer.size ())
    {
        // Held bytes go out first to keep their order. With a buffer of 8 holding 5, a write of 3
        // sends the 5 and then buffers the 3; a write of 8 sends the 5 and then goes straight to
        // the file.
        if (!flush ())
            return false;
        if (size >= buffer.size ())
            return writeToFile (bytes, size);
    }
    std::memcpy (buffer.data () + buffered, bytes, size);
    buffered += size;
    return true;
}

bool CheckedFileWriter::flush ()
{
    if (descriptor < 0 || errorNumber != 0)
        return false;
    const auto size = buffered;
    buffered = 0;
    return writeToFile (buffer.data (), size);
}

bool CheckedFileWriter::sync ()
{
    if (!flush ())
        return false;
    if (::fsync (descriptor) != 0)
        return fail (errno);
    return true;
}

bool CheckedFileWriter::truncate ()
{
    if (descriptor < 0 || errorNumber != 0)
        return false;
    buffered = 0;
    // Cutting the file leaves the write offset where it was; without the seek, the next write in
    // replace mode would start there and leave a gap of zeros before it.
    if (::ftruncate (descriptor, 0) != 0 || ::lseek (descriptor, 0, SEEK_SET) < 0)
        return fail (errno);
    return true;
}

bool CheckedFileWriter::writeToFile (const char* data, size_t size)
{
    while (size > 0)
    {
        // A write may take fewer bytes than asked (a disk that fills up, a signal): the rest
        // is written again until the system says why it takes none.
        const auto written = ::write (descriptor, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return fail (errno);
        }
        // No bytes taken and no errno: EIO stands in, since the loop would otherwise spin and a
        // stored 0 would read as no failure.
        if (written == 0)
            return fail (EIO);
        data += written;
        size -= (size_t)written;
    }
    return true;
}

bool CheckedFileWriter::fail (int number)
{
    errorNumber = number;
    return false;
}

bool CheckedFileWriter::isDiskFull () const noexcept
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

juce::String CheckedFileWriter::getErrorText () const
{
    return errorNumber != 0 ? juce::String (std::strerror (errorNumber)) : juce::String ();
}
