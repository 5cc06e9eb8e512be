// libFuzzer entry for VXArchive::VXFileArchiveReader: any bytes as an archive file.
//
// Besides the sanitizers' findings, a run fails when the reader breaks one of its promises:
// a failed open lists nothing; an open archive lists as many record indices as paths, each
// naming a member record whose byte range lies inside the file and whose stream yields exactly
// that many bytes; no path steps out of the archive's tree; an index past the list opens
// nothing.

#include "library/archive/VXFileArchiveReader.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <cstdlib>

namespace
{
[[noreturn]] void broken (const char* promise)
{
    std::fprintf (stderr, "reader broke its promise: %s\n", promise);
    std::abort();
}

void check (bool condition, const char* promise)
{
    if (! condition)
        broken (promise);
}

const juce::File& scratchFile()
{
    // One file per fuzzing process, in memory-backed storage when there is some.
    static const juce::File file = []
    {
        const juce::File shm ("/dev/shm");
        const auto folder = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        return folder.getChildFile ("sonivo-fuzz-" + juce::String ((int) getpid()) + ".sonivo");
    }();
    return file;
}

bool pathStaysInside (const juce::String& path)
{
    if (path.startsWithChar ('/') || path.containsChar ('\\'))
        return false;

    for (const auto& component : juce::StringArray::fromTokens (path, "/", ""))
        if (component == "." || component == "..")
            return false;

    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& file = scratchFile();
    {
        juce::FileOutputStream out (file);
        check (out.openedOk(), "scratch file writable");
        out.setPosition (0);
        out.truncate();
        out.write (data, size);
    }

    const VXArchive::VXFileArchiveReader reader (file);

    if (reader.result != VXArchive::VXFileArchiveReader::opened)
    {
        check (reader.entryPaths.isEmpty() && reader.rawEntries.isEmpty() && reader.entryRecordIndices.isEmpty(),
               "a failed open lists nothing");
        return 0;
    }

    check (reader.entryPaths.size() == reader.entryRecordIndices.size(), "one record index per path");
    check ((juce::int64) reader.rawEntries.size() * VXArchive::VXFileArchiveReader::recordSize <= (juce::int64) size,
           "records bounded by the file size");

    for (int i = 0; i < reader.entryPaths.size(); ++i)
    {
        const auto* entry = reader.rawEntries[reader.entryRecordIndices[i]].get();
        check (entry != nullptr && ! entry->isFolder(), "a path names a member record");
        check (entry->dataOffset >= 0 && entry->dataOffset + entry->dataLength <= (juce::int64) size,
               "member range inside the file");
        check (pathStaysInside (reader.entryPaths[i]), "path stays inside the archive");
        check (reader.entryPaths[i].length() <= VXArchive::VXFileArchiveReader::maxPathLength, "path length bounded");

        std::unique_ptr<juce::InputStream> stream (reader.createEntryStream ((size_t) i));
        check (stream != nullptr, "a listed member opens");
        check (stream->getTotalLength() == entry->dataLength, "stream length is the member length");

        juce::MemoryBlock bytes;
        stream->readIntoMemoryBlock (bytes);
        check ((juce::int64) bytes.getSize() == entry->dataLength, "stream yields the member's bytes");
        check (entry->dataLength == 0
                   || std::memcmp (bytes.getData(), data + entry->dataOffset, (size_t) entry->dataLength) == 0,
               "stream yields the stored bytes unchanged");
    }

    check (reader.createEntryStream ((size_t) reader.entryPaths.size()) == nullptr, "index past the end opens nothing");
    return 0;
}
