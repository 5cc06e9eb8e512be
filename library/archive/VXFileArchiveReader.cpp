/*
 * Loads an archive's whole directory while the reader is constructed: open checks the file,
 * readHeader takes the fixed fields, then readDirectory turns the records into paths. Each step
 * hands back a result code, and any code but opened ends with empty lists. Two parallel lists tie
 * a member's path to its record, which createEntryStream follows to a byte range of the file. The
 * path list holds members only, so its indices differ from record indices once there are folders.
 */
#include "library/archive/VXFileArchiveReader.h"

#include <string>
#include <vector>

namespace VXArchive
{
namespace
{
constexpr juce::uint32 vxfaMagic = 0x56584641; // "VXFA"
constexpr int headerBufferSize = 1024;
constexpr int directoryBufferSize = 32768;

juce::int32 readInt32 (const juce::uint8* p) noexcept
{
    return (juce::int32) juce::ByteOrder::bigEndianInt (p);
}

// Keeping the sign matters: a negative data length is what marks a record as a folder.
juce::int64 readInt64 (const juce::uint8* p) noexcept
{
    return (juce::int64) juce::ByteOrder::bigEndianInt64 (p);
}

bool isHighSurrogate (juce::uint32 unit) noexcept { return unit >= 0xd800 && unit <= 0xdbff; }
bool isLowSurrogate (juce::uint32 unit) noexcept { return unit >= 0xdc00 && unit <= 0xdfff; }

// A name that, joined into a path, could name something outside the archive's tree: an empty
// name would make a path absolute ("/x.wav") or end it in "/".
bool isUnsafeName (const juce::String& name)
{
    return name.isEmpty() || name == "." || name == ".." || name.containsChar ('/') || name.containsChar ('\\');
}

// A folder whose children may still follow. Its prefix, including the closing "/", is measured in
// UTF-8 bytes for cutting the string and in characters for the length limit.
struct OpenFolder
{
    int recordNumber;
    size_t prefixBytes;
    int prefixLength;
};
} // namespace

VXFileArchiveReader::VXFileArchiveReader (const juce::File& archiveFile) : file (archiveFile)
{
    open();
}

VXFileArchiveReader::~VXFileArchiveReader() = default;

juce::String VXFileArchiveReader::decodeName (const juce::uint16* units, int numUnits)
{
    // Each unit yields at most one character, so this holds a full name field and its terminator.
    juce::juce_wchar chars[nameUnits + 1];
    int numChars = 0;

    for (int i = 0; i < juce::jmin (numUnits, (int) nameUnits) && units[i] != 0; ++i)
    {
        const juce::uint32 unit = units[i];

        if (isHighSurrogate (unit) && i + 1 < numUnits && isLowSurrogate (units[i + 1]))
        {
            // For example, 0xd83d 0xde00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
            chars[numChars++] = (juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (units[i + 1] - 0xdc00u));
            ++i;
        }
        else if (isHighSurrogate (unit) || isLowSurrogate (unit))
        {
            // A lone surrogate has no character of its own; keep its place visible.
            chars[numChars++] = 0xfffd;
        }
        else
        {
            chars[numChars++] = (juce::juce_wchar) unit;
        }
    }

    chars[numChars] = 0;
    return juce::String (juce::CharPointer_UTF32 (chars));
}

void VXFileArchiveReader::open()
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
    {
        result = noSuchFile;
        return;
    }

    const auto fileLength = file.getSize();
    result = readHeader (fileLength);

    if (result == opened)
        result = readDirectory (fileLength);

    // readDirectory fills the lists record by record, so a failure halfway leaves earlier entries
    // behind.
    if (result != opened)
        clearLists();
}

int VXFileArchiveReader::readHeader (juce::int64 fileLength)
{
    juce::BufferedInputStream in (new juce::FileInputStream (file), headerBufferSize, true);

    if (fileLength == 0)
        return emptyFile;

    juce::uint8 word[4];
    if (in.read (word, 4) != 4)
        return badFormat;

    magic = juce::ByteOrder::bigEndianInt (word);
    if (magic != vxfaMagic)
        return badFormat;

    // readIntBigEndian gives 0 at the end of the stream, so a file that stops after its first word
    // comes out as emptyDirectory.
    directoryOffset = (juce::uint32) in.readIntBigEndian();
    unusedHeaderWord = (juce::uint32) in.readIntBigEndian();
    version = (juce::uint32) in.readIntBigEndian();

    if (version > 1)
        return badFormat;

    entryCount = (juce::uint32) in.readIntBigEndian();
    return entryCount == 0 ? emptyDirectory : opened;
}

int VXFileArchiveReader::readDirectory (juce::int64 fileLength)
{
    // readHeader lets version 0 through, so it is refused here, but only when the entry count is
    // not zero.
    if (version == 0)
        return badFormat;

    // A count with the top bit set is negative and describes no record.
    const auto count = (juce::int64) (juce::int32) entryCount;
    if (count <= 0)
        return opened;

    // Every record must lie inside the file: this bounds what the directory may allocate.
    if ((juce::int64) directoryOffset + count * recordSize > fileLength)
        return badFormat;

    juce::BufferedInputStream in (new juce::FileInputStream (file), directoryBufferSize, true);
    if (! in.setPosition ((juce::int64) directoryOffset))
        return badFormat;

    std::vector<OpenFolder> stack;
    std::string prefix; // the open folders' names, each followed by "/", in UTF-8
    juce::uint8 record[recordSize];
    juce::uint16 units[nameUnits];

    // Records are numbered from 1, which leaves parent 0 to mean the top level.
    for (int number = 1; number <= count; ++number)
    {
        if (in.read (record, recordSize) != recordSize)
            return badFormat;

        RawEntry::Ptr entry (new RawEntry());
        entry->unknown0 = readInt32 (record);
        entry->unknown1 = readInt32 (record + 4);
        entry->dataLength = readInt64 (record + 8);
        entry->dataOffset = readInt64 (record + 16);
        entry->unknown2 = readInt32 (record + 24);
        entry->unknown3 = readInt32 (record + 28);
        entry->parentNumber = readInt32 (record + 32);
        for (int u = 0; u < nameUnits; ++u)
            units[u] = juce::ByteOrder::bigEndianShort (record + 36 + 2 * u);
        entry->name = decodeName (units, nameUnits);
        entry->trailer = readInt64 (record + 548);

        // Pre-order puts every parent before its children: a link to itself or to a later
        // record can only come from a damaged directory.
        if (entry->parentNumber < 0 || entry->parentNumber >= number || isUnsafeName (entry->name))
            return badFormat;

        // Subtracting avoids the overflow that offset plus length could cause. In a file of 1000
        // bytes, offset 900 allows a length of up to 100.
        if (! entry->isFolder()
            && (entry->dataOffset < 0 || entry->dataLength > fileLength - entry->dataOffset))
            return badFormat;

        rawEntries.add (entry);

        // Closes folders until the parent is on top; parent 0 closes all of them. With folder 1
        // "A" holding folder 2 "B", a record "y.wav" with parent 1 drops "B", cuts the prefix to
        // "A/" and becomes "A/y.wav".
        while (! stack.empty() && stack.back().recordNumber != entry->parentNumber)
            stack.pop_back();

        prefix.resize (stack.empty() ? 0 : stack.back().prefixBytes);
        const int prefixLength = stack.empty() ? 0 : stack.back().prefixLength;
        const auto nameUtf8 = entry->name.toStdString();
        const int pathLength = prefixLength + entry->name.length();

        // The extra character is a folder's "/". As names are never empty, each level takes at
        // least two characters, which also limits the nesting to 2048 folders.
        if (pathLength + 1 > maxPathLength)
            return badFormat;

        if (entry->isFolder())
        {
            prefix += nameUtf8;
            prefix += '/';
            stack.push_back ({ number, prefix.size(), pathLength + 1 });
        }
        else
        {
            entryPaths.add (juce::String::fromUTF8 ((prefix + nameUtf8).c_str(), (int) (prefix.size() + nameUtf8.size())));
            // One raw entry is added per record, so record number n sits at index n - 1.
            entryRecordIndices.add (number - 1);
        }
    }

    return opened;
}

void VXFileArchiveReader::clearLists()
{
    rawEntries.clear();
    entryPaths.clear();
    entryRecordIndices.clear();
}

juce::InputStream* VXFileArchiveReader::createEntryStream (size_t index) const
{
    if (index >= (size_t) entryPaths.size())
        return nullptr;

    const auto* entry = rawEntries[entryRecordIndices[(int) index]].get();
    if (entry == nullptr)
        return nullptr;

    auto fileStream = std::make_unique<juce::FileInputStream> (file);
    if (fileStream->failedToOpen())
        return nullptr;

    fileStream->setPosition (juce::jmax ((juce::int64) 0, entry->dataOffset));
    // The returned stream owns the file stream. JUCE takes a negative length as unlimited, but
    // listed members have a length of zero or more.
    return new juce::SubregionStream (fileStream.release(), entry->dataOffset, entry->dataLength, true);
}

int VXFileArchiveReader::indexOf (const juce::String& path) const
{
    // Case counts: "info.plist" does not find "Info.plist".
    return entryPaths.indexOf (path, false);
}
} // namespace VXArchive
