// Writes the fuzzer's starting corpus into the folder given as the only argument: small
// well-formed archives (nested folders, members of several sizes, non-ASCII names) and a few
// damaged ones, so that mutations start from the interesting parts of the format.

#include "tests/library/ArchiveWriter.h"

#include <cstdio>

using sonivo::test::ArchiveTree;
using sonivo::test::ArchiveWriter;

namespace
{
// Makes a repeatable pattern that wraps at 256: seed 1 gives 1, 8, 15 and so on. Different seeds
// keep the members' contents apart, and a count of 0 gives an empty block.
juce::MemoryBlock bytes (int count, juce::uint8 seed)
{
    juce::MemoryBlock block ((size_t) count);
    for (int i = 0; i < count; ++i)
        static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) (seed + i * 7);
    return block;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_archive_seeds <corpus folder>\n");
        return 2;
    }

    const juce::File folder (juce::String::fromUTF8 (argv[1]));
    folder.createDirectory();
    int written = 0;
    auto save = [&] (const ArchiveWriter& writer, const char* name)
    {
        // Counts the successful writes, from which main derives its exit code.
        written += writer.writeTo (folder.getChildFile (name)) ? 1 : 0;
    };

    {
        ArchiveTree tree;
        tree.add ("Info.plist", juce::String ("<plist><dict><key>title</key><string>Seed</string></dict></plist>"));
        tree.add ("Loops/Bass/01bse120_C_1.wav", bytes (64, 1));
        tree.add ("Loops/Drums/02drm120_1.wav", bytes (32, 2));
        tree.add ("top.wav", bytes (0, 3));
        save (tree.toWriter(), "nested.sonivo");
    }
    {
        ArchiveWriter writer;
        const auto a = writer.addFolder ("A");
        const auto b = writer.addFolder ("B", a);
        // The member of the inner folder B comes before the one in A, so the records return to an
        // outer folder after a nested one.
        writer.addMember ("x.wav", bytes (16, 4), b);
        writer.addMember ("y.wav", bytes (16, 5), a);
        // The last character before the extension takes four bytes in UTF-8 and a surrogate pair
        // in 16-bit name units.
        writer.addMember (juce::String::fromUTF8 ("z\xc3\xa9\xf0\x9f\x8e\xb5.wav"), bytes (8, 6));
        save (writer, "preorder.sonivo");
    }
    {
        ArchiveWriter writer;
        writer.addMember ("only.wav", bytes (4, 7));
        // The name is replaced after the member was added, so the record carries 256 units in
        // place of the short name.
        writer.record (1).nameUnits = std::vector<juce::uint16> (256, 'n');
        save (writer, "long-name.sonivo");
    }
    {
        ArchiveWriter writer;
        writer.addFolder ("F");
        writer.addMember ("m", bytes (4, 8), 1);
        // Record 1 is the folder, so 2 is the member. Its name holds a high surrogate followed by
        // a letter and a low one with nothing before it to pair with.
        writer.record (2).nameUnits = { 0xd800, 'a', 0xdc00 };
        save (writer, "surrogates.sonivo");
    }
    {
        ArchiveWriter writer;
        writer.addMember ("past-end.wav", bytes (4, 9));
        // Claims 1048576 bytes where 4 are stored.
        writer.record (1).dataLength = 1 << 20;
        save (writer, "member-past-end.sonivo");
    }
    {
        ArchiveWriter writer;
        writer.addMember ("a", bytes (4, 10));
        writer.entryCount = 1000;
        save (writer, "count-past-end.sonivo");
    }

    std::printf ("%d seed archives in %s\n", written, argv[1]);
    // Six is the number of save calls above and has to change with them.
    return written == 6 ? 0 : 1;
}
