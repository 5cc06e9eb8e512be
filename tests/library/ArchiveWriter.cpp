/*
 * Turns member paths or single records into the bytes of a soundbank archive. ArchiveTree::add
 * sorts paths into a tree of folders, toWriter walks that tree and appends one record per node,
 * and toMemory lays out header, data and directory from the records. A record's place in the list
 * is its number, so the order of adding decides what parent links mean.
 */
#include "tests/library/ArchiveWriter.h"

namespace sonivo::test
{
namespace
{
void writeInt32 (juce::MemoryOutputStream& out, juce::uint32 value) { out.writeIntBigEndian ((int) value); }
void writeInt64 (juce::MemoryOutputStream& out, juce::int64 value) { out.writeInt64BigEndian (value); }
} // namespace

// The length is not limited here; toMemory drops units after the 256th. A character above 0xffff
// is split: 0x1f3b5 less 0x10000 is 0xf3b5, whose upper bits 0x3c give 0xd83c and lower ten bits
// 0x3b5 give 0xdfb5.
std::vector<juce::uint16> ArchiveWriter::toUnits (const juce::String& text)
{
    std::vector<juce::uint16> units;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = (juce::uint32) *p;
        if (c >= 0x10000)
        {
            units.push_back ((juce::uint16) (0xd800 + ((c - 0x10000) >> 10)));
            units.push_back ((juce::uint16) (0xdc00 + ((c - 0x10000) & 0x3ff)));
        }
        else
        {
            units.push_back ((juce::uint16) c);
        }
    }
    return units;
}

// The size after appending is the new record's number, so numbers start at 1 and 0 stays free for
// the top level.
int ArchiveWriter::add (Record newRecord)
{
    records.push_back (std::move (newRecord));
    return (int) records.size();
}

int ArchiveWriter::addFolder (const juce::String& name, int parentNumber)
{
    Record r;
    r.folder = true;
    r.nameUnits = toUnits (name);
    r.parentNumber = parentNumber;
    return add (std::move (r));
}

int ArchiveWriter::addMember (const juce::String& name, const juce::MemoryBlock& data, int parentNumber)
{
    Record r;
    r.nameUnits = toUnits (name);
    r.parentNumber = parentNumber;
    r.data = juce::MemoryBlock (data); // not operator=, which memcpys from null for an empty block
    return add (std::move (r));
}

juce::MemoryBlock ArchiveWriter::toMemory() const
{
    const juce::int64 headerSize = 20;
    // The fields written below add up to this: 36 bytes before the name, 512 for its 256 units and
    // 8 after it. A changed field needs a changed size.
    const juce::int64 recordSize = 556;

    // The whole archive is sized first and written into one block: a soundbank of a few
    // megabytes grown a write at a time is copied over and over.
    std::vector<juce::int64> offsets;
    juce::int64 bodySize = 0;
    for (const auto& r : records)
    {
        // Folders get an offset too, though it is not written, so that offsets[i] belongs to
        // records[i]. Members of 2, 3 and 1 bytes start at 20, 22 and 25, and the directory at 26.
        offsets.push_back (headerSize + bodySize);
        if (! r.folder)
            bodySize += (juce::int64) r.data.getSize();
    }
    const auto directoryStart = headerSize + bodySize;

    juce::MemoryBlock block ((size_t) (directoryStart + recordSize * (juce::int64) records.size()));
    // The stream writes into the block's fixed memory and cannot grow it, so the size computed
    // above must match exactly. Overrides change only the stored words: an entryCount of 4 over
    // three records still writes three.
    juce::MemoryOutputStream out (block.getData(), block.getSize());
    writeInt32 (out, magic.value_or (0x56584641u)); // "VXFA"
    writeInt32 (out, directoryOffset.value_or ((juce::uint32) directoryStart));
    writeInt32 (out, 0x5358u); // the unused word: any value
    writeInt32 (out, version.value_or (1u));
    writeInt32 (out, entryCount.value_or ((juce::uint32) records.size()));
    for (const auto& r : records)
        if (! r.folder)
            out.write (r.data.getData(), r.data.getSize());

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];
        writeInt32 (out, 7);
        writeInt32 (out, 0);
        writeInt64 (out, r.dataLength.value_or (r.folder ? -1 : (juce::int64) r.data.getSize()));
        writeInt64 (out, r.dataOffset.value_or (r.folder ? 0 : offsets[i]));
        writeInt32 (out, 0);
        writeInt32 (out, 0);
        writeInt32 (out, (juce::uint32) r.parentNumber);
        for (size_t u = 0; u < 256; ++u)
            out.writeShortBigEndian ((short) (u < r.nameUnits.size() ? r.nameUnits[u] : 0));
        writeInt64 (out, 0);
    }
    jassert (out.getDataSize() == block.getSize());
    return block;
}

bool ArchiveWriter::writeTo (const juce::File& file) const
{
    const auto block = toMemory();
    return file.replaceWithData (block.getData(), block.getSize());
}

void ArchiveTree::add (const juce::String& path, const juce::MemoryBlock& data)
{
    auto components = juce::StringArray::fromTokens (path, "/", "");
    auto* node = &root;

    for (int i = 0; i < components.size() - 1; ++i)
    {
        // Only folders match, so a member with the same name is never taken as a parent.
        auto found = std::find_if (node->children.begin(), node->children.end(),
                                   [&] (const Node& n) { return n.folder && n.name == components[i]; });
        if (found == node->children.end())
        {
            node->children.push_back ({ components[i], true, -1, {} });
            // push_back may move the children, which invalidates the old iterator, so it is taken
            // afresh.
            found = node->children.end() - 1;
        }
        node = &*found;
    }

    // paths.size() is read before the path is added and so is the new member's index in both paths
    // and contents; the three appends belong together.
    node->children.push_back ({ components[components.size() - 1], false, paths.size(), {} });
    paths.add (path);
    contents.push_back (data);
}

void ArchiveTree::add (const juce::String& path, const juce::String& text)
{
    add (path, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

void ArchiveTree::write (const Node& node, int parentNumber, ArchiveWriter& writer, const ArchiveTree& tree)
{
    for (const auto& child : node.children)
    {
        // addFolder runs before the recursive call is entered, so a folder's record precedes its
        // content and its number is known to the children.
        if (child.folder)
            write (child, writer.addFolder (child.name, parentNumber), writer, tree);
        else
            writer.addMember (child.name, tree.contents[(size_t) child.memberIndex], parentNumber);
    }
}

ArchiveWriter ArchiveTree::toWriter() const
{
    ArchiveWriter writer;
    // The root gets no record of its own; its children are written with parent 0.
    write (root, 0, writer, *this);
    return writer;
}
} // namespace sonivo::test
