#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace sonivo::test
{
/** Writes soundbank archives for the tests, the fuzzer's seeds and the benchmarks (the product
    itself has no writer).

    Layout: the 20-byte header, then the member data one after the other, then the directory
    of 556-byte records. Records are written exactly as added, so a test can store any parent
    number, name or range, and override any header word, to build damaged archives.

    Use ArchiveTree for well-formed archives built from member paths.
*/
class ArchiveWriter
{
public:
    struct Record
    {
        bool folder = false;
        std::vector<juce::uint16> nameUnits; ///< at most 256 are written; shorter names get a zero unit
        juce::int32 parentNumber = 0;
        juce::MemoryBlock data;                   ///< members only
        std::optional<juce::int64> dataLength;    ///< default: the data's size, or -1 for a folder
        std::optional<juce::int64> dataOffset;    ///< default: where the data was written
    };

    /** UTF-16 units of a text, non-BMP characters as surrogate pairs. */
    static std::vector<juce::uint16> toUnits (const juce::String& text);

    /** Appends a record and returns its 1-based record number. */
    int add (Record record);
    int addFolder (const juce::String& name, int parentNumber = 0);
    int addMember (const juce::String& name, const juce::MemoryBlock& data, int parentNumber = 0);

    Record& record (int number) { return records[(size_t) number - 1]; }

    juce::MemoryBlock toMemory() const;
    bool writeTo (const juce::File& file) const;

    // Header words; unset ones are the well-formed values.
    std::optional<juce::uint32> magic, directoryOffset, version, entryCount;

private:
    std::vector<Record> records;
};

/** A well-formed archive built from member paths ("Loops/Bass/01Bas120_C_1.wav"): folders are
    made from the path components (exact spelling) and written in depth-first pre-order, each
    folder's content in the order it was first added. */
class ArchiveTree
{
public:
    void add (const juce::String& path, const juce::MemoryBlock& data);
    void add (const juce::String& path, const juce::String& text);

    ArchiveWriter toWriter() const;
    bool writeTo (const juce::File& file) const { return toWriter().writeTo (file); }

    /** The member paths and their data, in the order added. */
    const juce::StringArray& getPaths() const noexcept { return paths; }
    const juce::MemoryBlock& getData (int index) const { return contents[(size_t) index]; }

private:
    struct Node
    {
        juce::String name;
        bool folder = true;
        int memberIndex = -1;
        std::vector<Node> children;
    };

    static void write (const Node& node, int parentNumber, ArchiveWriter& writer, const ArchiveTree& tree);

    Node root;
    juce::StringArray paths;
    std::vector<juce::MemoryBlock> contents;
};
} // namespace sonivo::test
