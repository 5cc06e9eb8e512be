#pragma once

#include <juce_core/juce_core.h>

namespace VXArchive
{
/** Reads the directory of a soundbank archive (".sonivo") and opens its members as streams.

    The file starts with a 20-byte big-endian header ("VXFA", directory offset, an unused word,
    version 1, entry count) and holds a directory of 556-byte records in depth-first pre-order:
    folders (negative data length) and members (a byte range of the file). The constructor reads
    the header and the whole directory at once and turns it into the full "/"-joined path of
    every member; `result` tells how that went (see ResultCode). With any result other than
    `opened` the lists are empty.

    Damaged or hostile directories never crash the reader and never make it allocate more than
    the file can describe: a directory, a member range or a folder nesting that does not fit
    the file, a parent link to itself or to a later record, and a name that could step out of
    the archive's tree ("." or "..", or holding "/" or "\\") make the archive invalid
    (`badFormat`). Names are decoded from UTF-16: surrogate pairs become one character, a lone
    surrogate becomes U+FFFD.

    Lifecycle: built, queried and destroyed by one user; streams from createEntryStream open
    the file on their own and stay valid after the reader is gone.

    Threads: one thread at a time; streams of one archive may be read on different threads.
*/
class VXFileArchiveReader
{
public:
    enum ResultCode
    {
        opened = 0,
        emptyDirectory = 401,
        badFormat = 402,
        emptyFile = 403,
        noSuchFile = 404
    };

    static constexpr int headerSize = 20;
    static constexpr int recordSize = 556;
    static constexpr int nameUnits = 256;

    /** Longest member or folder path, in characters: bounds the memory a directory can claim
        to the size of the records that describe it. */
    static constexpr int maxPathLength = 4096;

    /** One directory record as stored. */
    class RawEntry : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<RawEntry>;

        ~RawEntry() override = default;

        bool isFolder() const noexcept { return dataLength < 0; }

        juce::int32 unknown0 = 0;
        juce::int32 unknown1 = 0;
        juce::int64 dataLength = 0;
        juce::int64 dataOffset = 0;
        juce::int32 unknown2 = 0;
        juce::int32 unknown3 = 0;
        juce::int32 parentNumber = 0;
        juce::String name;
        juce::int64 trailer = 0;
    };

    explicit VXFileArchiveReader (const juce::File& archiveFile);
    virtual ~VXFileArchiveReader();

    VXFileArchiveReader (const VXFileArchiveReader&) = delete;
    VXFileArchiveReader& operator= (const VXFileArchiveReader&) = delete;

    /** A new stream over member `index` of entryPaths (owned by the caller), or null when the
        index is out of range or the file cannot be opened again. Positions are relative to the
        member's start. */
    juce::InputStream* createEntryStream (size_t index) const;

    /** Index into entryPaths of the first member with exactly this path, or -1. */
    int indexOf (const juce::String& path) const;

    /** Decodes a name field: the UTF-16 units before the first zero unit. */
    static juce::String decodeName (const juce::uint16* units, int numUnits);

    juce::File file;
    juce::uint32 magic = 0;
    juce::uint32 directoryOffset = 0;
    juce::uint32 unusedHeaderWord = 0;
    juce::uint32 version = 0;
    juce::uint32 entryCount = 0;
    juce::ReferenceCountedArray<RawEntry> rawEntries;
    juce::StringArray entryPaths;
    juce::Array<juce::int32> entryRecordIndices;
    juce::int32 result = noSuchFile;

private:
    void open();
    int readHeader (juce::int64 fileLength);
    int readDirectory (juce::int64 fileLength);
    void clearLists();
};
} // namespace VXArchive
