/*
 * Checks VXFileArchiveReader against archives that ArchiveWriter or ArchiveTree builds and writes
 * to a temporary folder. The tests look at the reader's result first, 0 for a directory that was
 * read and 401 to 404 for failures, because the later checks index into its lists. Two numberings
 * meet here: parent links use record numbers from 1, with 0 for the top level, while the reader's
 * lists and createEntryStream count from 0. A refused archive must leave all three lists empty.
 */
#include "library/archive/VXFileArchiveReader.h"
#include "tests/library/ArchiveWriter.h"
#include "tests/library/TestSoundbanks.h"

#include <gtest/gtest.h>

using sonivo::test::ArchiveTree;
using sonivo::test::ArchiveWriter;
using sonivo::test::TempFolder;
using Reader = VXArchive::VXFileArchiveReader;

namespace
{
juce::MemoryBlock bytesOf (const char* text)
{
    return juce::MemoryBlock (text, strlen (text));
}

// Takes ownership of the stream. A null stream gives an empty block, just as an empty member does,
// so a check that a stream exists has to test the pointer itself.
juce::MemoryBlock readAll (juce::InputStream* raw)
{
    std::unique_ptr<juce::InputStream> stream (raw);
    juce::MemoryBlock block;
    if (stream != nullptr)
        stream->readIntoMemoryBlock (block);
    return block;
}

void expectEmptyLists (const Reader& reader)
{
    EXPECT_TRUE (reader.entryPaths.isEmpty());
    EXPECT_TRUE (reader.entryRecordIndices.isEmpty());
    EXPECT_TRUE (reader.rawEntries.isEmpty());
}

// The records A (folder, parent 0), B (folder, parent 1), x.wav (parent 2), y.wav (parent 1),
// z.wav (parent 0), in this order.
ArchiveWriter preorderExample()
{
    // The records get the numbers 1 to 5 in the order of the calls, so x.wav names B as parent 2.
    // The members hold 2, 3 and 1 bytes, so a mix-up of their ranges shows in the data.
    ArchiveWriter writer;
    const auto a = writer.addFolder ("A");
    const auto b = writer.addFolder ("B", a);
    writer.addMember ("x.wav", bytesOf ("xx"), b);
    writer.addMember ("y.wav", bytesOf ("yyy"), a);
    writer.addMember ("z.wav", bytesOf ("z"), 0);
    return writer;
}
} // namespace

// The cases also fix which problem wins when there are several: version 2 gives 402 even with a
// count of 0, whereas version 0 gives 401 with a count of 0 and 402 with a count of 1.
TEST (ArchiveReader, EveryHeaderProblemHasItsResultCode)
{
    TempFolder files;
    files.file ("folder.sonivo").createDirectory();
    files.file ("empty.sonivo").create();

    // Overrides both words in an archive that has one real member: header (1, 0) has a whole
    // record behind a count that says none, and still must give 401.
    auto header = [] (juce::uint32 version, juce::uint32 count)
    {
        ArchiveWriter writer;
        writer.addMember ("a.wav", bytesOf ("abc"));
        writer.version = version;
        writer.entryCount = count;
        return writer.toMemory();
    };
    // The size is explicit because the literals contain zero bytes, where bytesOf would stop. The
    // 16-byte case ends just before the count, the last word of the 20-byte header, and expects
    // 401 like a count of 0.
    auto raw = [] (const char* bytes, size_t size) { return juce::MemoryBlock (bytes, size); };

    struct Case
    {
        const char* name;
        std::optional<juce::MemoryBlock> content; // none: use the path as prepared above
        int expected;
    };
    // In the last case 0x80000000 is negative as a signed 32-bit number; it must give result 0
    // with empty lists, not a huge count.
    const Case cases[] = {
        { "missing.sonivo", std::nullopt, 404 },
        { "folder.sonivo", std::nullopt, 404 },
        { "empty.sonivo", std::nullopt, 403 },
        { "other-magic.sonivo", raw ("RIFF\0\0\0\0WAVEfmt \0\0\0\0\0\0\0\0", 24), 402 },
        { "two-bytes.sonivo", raw ("VX", 2), 402 },
        { "version-2.sonivo", header (2, 5), 402 },
        { "version-2-no-count.sonivo", header (2, 0), 402 },
        { "version-0-count-0.sonivo", header (0, 0), 401 },
        { "version-0-count-1.sonivo", header (0, 1), 402 },
        { "count-0.sonivo", header (1, 0), 401 },
        { "count-unreadable.sonivo", raw ("VXFA\0\0\0\x14\0\0\0\0\0\0\0\x01", 16), 401 },
        { "count-top-bit.sonivo", header (1, 0x80000000u), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.content.has_value())
        {
            ASSERT_TRUE (files.file (c.name).replaceWithData (c.content->getData(), c.content->getSize()));
        }

        const Reader reader (files.file (c.name));
        EXPECT_EQ (reader.result, c.expected);
        expectEmptyLists (reader);
    }

    EXPECT_EQ (Reader (juce::File()).result, 404) << "empty path";
}

TEST (ArchiveReader, PreOrderRecordsResolveToFullMemberPaths)
{
    TempFolder files;
    ASSERT_TRUE (preorderExample().writeTo (files.file ("a.sonivo")));

    const Reader reader (files.file ("a.sonivo"));
    ASSERT_EQ (reader.result, 0);
    EXPECT_EQ (reader.entryPaths, juce::StringArray ({ "A/B/x.wav", "A/y.wav", "z.wav" }));
    // Positions in the directory from 0, folders included: x.wav is record number 3 and so index
    // 2. The folders at 0 and 1 have no path of their own in entryPaths.
    EXPECT_EQ (reader.entryRecordIndices, juce::Array<juce::int32> ({ 2, 3, 4 }));
    ASSERT_EQ (reader.rawEntries.size(), 5);
    EXPECT_TRUE (reader.rawEntries[1]->isFolder());
    EXPECT_EQ (reader.rawEntries[1]->parentNumber, 1);
    EXPECT_EQ (reader.rawEntries[3]->dataLength, 3);

    // The argument is a position in entryPaths, not a record index: 0 opens x.wav, whose record
    // index is 2.
    EXPECT_EQ (readAll (reader.createEntryStream (0)), bytesOf ("xx"));
    EXPECT_EQ (readAll (reader.createEntryStream (1)), bytesOf ("yyy"));
    EXPECT_EQ (readAll (reader.createEntryStream (2)), bytesOf ("z"));
}

TEST (ArchiveReader, AParentThatIsNoOpenFolderPlacesTheRecordAtTheTopLevel)
{
    // Record 7 is a member, so no folder 7 is ever open when record 8 names it.
    ArchiveWriter writer;
    // Drums becomes record 1 and Keys record 4, which makes e.wav number 7 and orphan.wav number
    // 8.
    const auto drums = writer.addFolder ("Drums");
    writer.addMember ("a.wav", bytesOf ("a"), drums);
    writer.addMember ("b.wav", bytesOf ("b"), drums);
    const auto keys = writer.addFolder ("Keys");
    writer.addMember ("c.wav", bytesOf ("c"), keys);
    writer.addMember ("d.wav", bytesOf ("d"), keys);
    writer.addMember ("e.wav", bytesOf ("e"), keys);
    writer.addMember ("orphan.wav", bytesOf ("o"), 7);
    writer.addMember ("f.wav", bytesOf ("f"), drums); // Drums was closed by Keys: top level too

    TempFolder files;
    ASSERT_TRUE (writer.writeTo (files.file ("a.sonivo")));
    const Reader reader (files.file ("a.sonivo"));
    // Links back to a closed folder or to a member are tolerated; a link to the record itself, to
    // a later one or to a negative number gives 402 in the damaged-directory test.
    ASSERT_EQ (reader.result, 0);
    EXPECT_EQ (reader.entryPaths,
               juce::StringArray ({ "Drums/a.wav", "Drums/b.wav", "Keys/c.wav", "Keys/d.wav", "Keys/e.wav", "orphan.wav", "f.wav" }));
}

TEST (ArchiveReader, NamesAreDecodedFromUtf16)
{
    struct Case
    {
        const char* description;
        // Raw units rather than text, so that lone surrogates and units after a zero can be
        // stored. The pair 0xd83c, 0xdfb5 means 0x10000 + (0x3c << 10) + 0x3b5 = 0x1f3b5; a
        // surrogate without its partner must become one U+FFFD.
        std::vector<juce::uint16> units;
        juce::String expected;
    };
    const Case cases[] = {
        { "Latin-1", { 'c', 0x00e9, '.', 'w', 'a', 'v' }, juce::String (juce::CharPointer_UTF8 ("c\xc3\xa9.wav")) },
        { "above 0x8000", { 0xff21, 0x8000 }, juce::String::charToString (0xff21) + juce::String::charToString (0x8000) },
        { "surrogate pair", { 'x', 0xd83c, 0xdfb5 }, "x" + juce::String::charToString (0x1f3b5) },
        { "lone high surrogate", { 0xd83c, 'a' }, juce::String::charToString (0xfffd) + "a" },
        { "lone low surrogate", { 'a', 0xdfb5 }, "a" + juce::String::charToString (0xfffd) },
        { "high surrogate at the end of the field", std::vector<juce::uint16> (256, 0xd83c),
          juce::String::repeatedString (juce::String::charToString (0xfffd), 256) },
        { "256 units without terminator", std::vector<juce::uint16> (256, 'n'), juce::String::repeatedString ("n", 256) },
        { "stops at the first zero", { 'a', 'b', 0, 'c' }, "ab" },
    };

    TempFolder files;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ArchiveWriter writer;
        writer.addMember ("placeholder", bytesOf ("data"));
        writer.record (1).nameUnits = c.units;
        ASSERT_TRUE (writer.writeTo (files.file ("n.sonivo")));

        const Reader reader (files.file ("n.sonivo"));
        ASSERT_EQ (reader.result, 0);
        ASSERT_EQ (reader.entryPaths.size(), 1);
        EXPECT_EQ (reader.entryPaths[0], c.expected);
        // The limit of 4096 bytes covers the longest case: 256 replacement characters of 3 bytes
        // each make 768.
        EXPECT_TRUE (reader.entryPaths[0].toUTF8().isValidString (reader.entryPaths[0].toRawUTF8(), 4096))
            << "stored as valid UTF-8";
    }
}

TEST (ArchiveReader, MemberStreamsCoverExactlyTheirRange)
{
    ArchiveWriter writer;
    writer.addMember ("empty.wav", {});
    writer.addMember ("data.bin", bytesOf ("0123456789"));
    writer.addMember ("same.wav", bytesOf ("first"));
    writer.addMember ("same.wav", bytesOf ("second"));

    TempFolder files;
    ASSERT_TRUE (writer.writeTo (files.file ("s.sonivo")));
    std::unique_ptr<juce::InputStream> later;
    {
        const Reader reader (files.file ("s.sonivo"));
        ASSERT_EQ (reader.result, 0);
        EXPECT_EQ (reader.entryPaths, juce::StringArray ({ "empty.wav", "data.bin", "same.wav", "same.wav" }))
            << "duplicate paths are both listed";
        // indexOf finds the first of equal paths, so the second same.wav is reached by its
        // position, 3.
        EXPECT_EQ (reader.indexOf ("same.wav"), 2);

        std::unique_ptr<juce::InputStream> empty (reader.createEntryStream (0));
        ASSERT_NE (empty, nullptr);
        EXPECT_TRUE (empty->isExhausted());
        EXPECT_EQ (empty->getTotalLength(), 0);

        // Four entries make 0 to 3 the valid positions; anything past them must give null, not an
        // empty stream.
        EXPECT_EQ (reader.createEntryStream (4), nullptr);
        EXPECT_EQ (reader.createEntryStream (1000), nullptr);
        later.reset (reader.createEntryStream (1));
        EXPECT_EQ (readAll (reader.createEntryStream (3)), bytesOf ("second"));
    }

    ASSERT_NE (later, nullptr) << "streams outlive the reader";
    EXPECT_EQ (later->getTotalLength(), 10);
    // data.bin starts at file byte 20, as empty.wav takes no space, so position 4 is file byte 24.
    // Reading three bytes moves on to 7, and the rest must stop at the member's end although
    // "first" follows directly in the file.
    ASSERT_TRUE (later->setPosition (4));
    char buffer[3] = {};
    EXPECT_EQ (later->read (buffer, 3), 3);
    EXPECT_EQ (juce::String (buffer, 3), "456") << "positions are relative to the member";
    EXPECT_EQ (later->readEntireStreamAsString(), "789");
}

TEST (ArchiveReader, ARealisticSoundbankListsEveryMember)
{
    const auto tree = sonivo::test::makeHarbourLightsBank();
    TempFolder files;
    ASSERT_TRUE (tree.writeTo (files.file ("bank.sonivo")));

    const Reader reader (files.file ("bank.sonivo"));
    ASSERT_EQ (reader.result, 0);
    // Both lists are sorted because getPaths keeps the order of adding, while the archive keeps
    // each folder's content together.
    auto expected = tree.getPaths();
    auto listed = reader.entryPaths;
    expected.sort (false);
    listed.sort (false);
    EXPECT_EQ (listed, expected);

    for (int i = 0; i < tree.getPaths().size(); ++i)
    {
        SCOPED_TRACE (tree.getPaths()[i]);
        EXPECT_EQ (readAll (reader.createEntryStream ((size_t) reader.indexOf (tree.getPaths()[i]))), tree.getData (i));
    }
}

// Each case damages one thing in an otherwise well-formed archive and expects no listing at all,
// not even of the records that are still good.
TEST (ArchiveReader, AHostileDirectoryIsABadArchiveNeverACrashOrAHugeAllocation)
{
    struct Case
    {
        const char* description;
        std::function<void (ArchiveWriter&)> damage;
    };
    // The undamaged file has 20 + 2 + 3 * 556 = 1690 bytes, so a count of 4 asks for 556 too many.
    // With the length at its maximum, adding the member's offset of 20 no longer fits into
    // juce::int64.
    const Case cases[] = {
        { "entry count past the end of the file", [] (ArchiveWriter& w) { w.entryCount = 0x7fffffffu; } },
        { "one record more than the file holds", [] (ArchiveWriter& w) { w.entryCount = 4u; } },
        { "directory offset past the end", [] (ArchiveWriter& w) { w.directoryOffset = 0xfffffff0u; } },
        { "member length past the end", [] (ArchiveWriter& w) { w.record (3).dataLength = 1 << 20; } },
        { "member length near the int64 limit", [] (ArchiveWriter& w) { w.record (3).dataLength = std::numeric_limits<juce::int64>::max(); } },
        { "member offset past the end", [] (ArchiveWriter& w) { w.record (3).dataOffset = 1 << 20; } },
        { "negative member offset", [] (ArchiveWriter& w) { w.record (3).dataOffset = -4; } },
        { "parent link to itself", [] (ArchiveWriter& w) { w.record (2).parentNumber = 2; } },
        { "parent link to a later record", [] (ArchiveWriter& w) { w.record (1).parentNumber = 2; } },
        { "negative parent link", [] (ArchiveWriter& w) { w.record (3).parentNumber = -1; } },
        { "name ..", [] (ArchiveWriter& w) { w.record (2).nameUnits = ArchiveWriter::toUnits (".."); } },
        { "name .", [] (ArchiveWriter& w) { w.record (1).nameUnits = ArchiveWriter::toUnits ("."); } },
        { "separator inside a name", [] (ArchiveWriter& w) { w.record (3).nameUnits = ArchiveWriter::toUnits ("../../etc/x.wav"); } },
        { "backslash inside a name", [] (ArchiveWriter& w) { w.record (3).nameUnits = ArchiveWriter::toUnits ("..\\x.wav"); } },
        { "empty name (absolute path)", [] (ArchiveWriter& w) { w.record (1).nameUnits = {}; } },
    };

    TempFolder files;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ArchiveWriter writer;
        const auto a = writer.addFolder ("A");
        writer.addFolder ("B", a);
        writer.addMember ("x.wav", bytesOf ("xx"), 2);
        c.damage (writer);
        ASSERT_TRUE (writer.writeTo (files.file ("h.sonivo")));

        const Reader reader (files.file ("h.sonivo"));
        EXPECT_EQ (reader.result, 402);
        expectEmptyLists (reader);
    }
}

// The two archives bracket the limit: a path of 1808 characters is read, one of more than 5000 is
// refused.
TEST (ArchiveReader, PathsLongerThanTheLimitAreRefusedAndDeepWellFormedTreesRead)
{
    auto nested = [] (int depth, int nameLength)
    {
        ArchiveWriter writer;
        // The level doubles as the parent number: the folder added at level n gets number n + 1,
        // so each lies in the one before it. The last folder's number is therefore depth, the
        // parent of deep.wav.
        for (int level = 0; level < depth; ++level)
            writer.addFolder (juce::String::repeatedString ("d", nameLength), level);
        writer.addMember ("deep.wav", bytesOf ("d"), depth);
        return writer;
    };

    TempFolder files;
    ASSERT_TRUE (nested (200, 8).writeTo (files.file ("deep.sonivo")));
    const Reader deep (files.file ("deep.sonivo"));
    ASSERT_EQ (deep.result, 0);
    EXPECT_EQ (deep.entryPaths[0].length(), 200 * 9 + 8);

    // 20 folders of 255 characters: every record is in the file, but the path would be 5120
    // characters long.
    ASSERT_TRUE (nested (20, 255).writeTo (files.file ("long.sonivo")));
    const Reader tooLong (files.file ("long.sonivo"));
    EXPECT_EQ (tooLong.result, 402);
    expectEmptyLists (tooLong);
}
