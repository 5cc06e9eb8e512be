// Sample streams by URL, and imports running while other threads open streams.

#include "tests/library/LibraryObjectFixture.h"

#include <thread>

namespace sonivo::test
{
namespace
{
// Takes ownership of the stream, so a call to createInputStreamForUrl can be passed straight in. A
// null stream gives an empty block, which lets the tests treat size 0 as "nothing opened".
juce::MemoryBlock readAll (juce::InputStream* stream)
{
    std::unique_ptr<juce::InputStream> owned (stream);
    juce::MemoryBlock data;
    if (owned != nullptr)
        owned->readIntoMemoryBlock (data);
    return data;
}

/** Members whose URL paths differ from their own paths: a top-level member and a folder met
    again in another letter case. */
ArchiveTree makeSpellingBank()
{
    juce::StringPairArray info;
    info.set ("title", "Spelling Bank");
    info.set ("serial", "90040001");

    // The order of the add calls matters: EveryImportedSampleUrlOpensItsMember looks members up by
    // position, with Info.plist at 0, so 02drm120_a.wav is member 2.
    ArchiveTree tree;
    tree.add ("Info.plist", makeInfoPlist (info));
    tree.add ("01kck120.wav", makeSineWav (60.0, 0.05));
    tree.add ("Drums/02drm120_a.wav", makeSineWav (120.0, 0.05));
    tree.add ("drums/03drm120_b.wav", makeSineWav (130.0, 0.05));
    return tree;
}
} // namespace

using LibraryStreams = LibraryObjectFixture;

TEST_F (LibraryStreams, EveryImportedSampleUrlOpensItsMember)
{
    const auto tree = makeSpellingBank();
    import (tree, "spelling.sonivo");
    import (makeHarbourLightsBank(), "harbour.sonivo");
    library->reloadSoundbankList();

    const auto urls = column ("SELECT url FROM Sample ORDER BY id");
    // Three samples come from the spelling bank, whose Info.plist is not a sample, and eight from
    // the other bank.
    ASSERT_EQ (urls.size(), 3 + 8);
    for (const auto& url : urls)
    {
        SCOPED_TRACE (url);
        const auto data = readAll (library->createInputStreamForUrl (url));
        // A plain PCM WAV header takes 44 bytes, so anything longer holds audio as well.
        EXPECT_GT (data.getSize(), 44u);
    }

    // The streams hold the members' own bytes.
    const struct
    {
        const char* url;
        int member;
    } cases[] = {
        { "sonivo:Spelling Bank/01kck120.wav/01kck120.wav", 1 },
        { "sonivo:Spelling Bank/Drums/02drm120_a.wav", 2 },
        { "sonivo:Spelling Bank/Drums/03drm120_b.wav", 3 },
        { "other:Spelling Bank/Drums/03drm120_b.wav", 3 },
    };
    // The top-level member has its file name twice in the URL, once in the place of a folder. The
    // member stored under "drums" is reached through "Drums", the spelling added first, and the
    // last case shows that a scheme other than "sonivo" opens the same member.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (readAll (library->createInputStreamForUrl (c.url)), tree.getData (c.member));
    }
}

TEST_F (LibraryStreams, UrlsThatNameNothingGiveNull)
{
    import (makeSpellingBank(), "spelling.sonivo");
    juce::StringPairArray info;
    info.set ("title", "Lo/Fi");
    ArchiveTree slashed;
    slashed.add ("Info.plist", makeInfoPlist (info));
    // The slash in the title "Lo/Fi" makes its URL ambiguous: read up to the first slash, the
    // title would be "Lo". The test expects null for it.
    slashed.add ("Beats/01drm090.wav", makeSineWav (90.0, 0.05));
    import (slashed, "lofi.sonivo");
    library->reloadSoundbankList();

    for (auto* url : { "sonivo:spelling bank/Drums/02drm120_a.wav", // title in another case
                       "sonivo:Spelling Bank/drums/02drm120_a.wav", // member path in another case
                       "sonivo:Spelling Bank/Drums/nothing.wav", "sonivo:Nobody/Drums/02drm120_a.wav",
                       "sonivo:Spelling Bank", "sonivo:Lo/Fi/Beats/01drm090.wav", "" })
    {
        SCOPED_TRACE (url);
        EXPECT_EQ (library->createInputStreamForUrl (url), nullptr);
    }

    // A missing archive gives null, also before the next reload notices it.
    ASSERT_NE (readAll (library->createInputStreamForUrl ("sonivo:Spelling Bank/Drums/02drm120_a.wav")).getSize(), 0u);
    // The read just before proves that this URL opened, so the null that follows comes from the
    // deletion. That stream is already destroyed, as readAll owned it.
    files.file ("spelling.sonivo").deleteFile();
    EXPECT_EQ (library->createInputStreamForUrl ("sonivo:Spelling Bank/Drums/02drm120_a.wav"), nullptr);
}

TEST_F (LibraryStreams, ImportsRunWhileLoaderThreadsOpenStreams)
{
    import (makeSpellingBank(), "spelling.sonivo");
    library->reloadSoundbankList();
    const auto knownUrls = column ("SELECT url FROM Sample");

    // Archives for the import thread, written before it starts.
    juce::Array<juce::File> archives;
    for (int i = 0; i < 4; ++i)
    {
        const auto tree = bankB ("Imported " + juce::String (i));
        const auto file = files.file ("imported" + juce::String (i) + ".sonivo");
        // A failed ASSERT returns from the test at once. That is harmless here, but once the
        // threads run it would destroy joinable std::thread objects, which ends the process.
        ASSERT_TRUE (tree.writeTo (file));
        archives.add (file);
    }

    std::atomic<bool> importing { true };
    std::atomic<int> failures { 0 };
    std::atomic<int> opened { 0 };
    auto loader = [&]
    {
        // The flag is looked at only between passes, so a loader finishes its round over all known
        // URLs after the import has ended.
        while (importing.load())
        {
            for (const auto& url : knownUrls)
            {
                if (readAll (library->createInputStreamForUrl (url)).getSize() == 0)
                    ++failures;
                else
                    ++opened;
            }
            // Samples of soundbanks the import may just have added.
            readAll (library->createInputStreamForUrl ("sonivo:Imported 0/Loops/Kit/01drm090_Groove_1.wav"));
        }
    };

    std::thread loaderA (loader);
    std::thread loaderB (loader);
    std::thread importer ([&]
    {
        for (const auto& archive : archives)
        {
            std::atomic<double> progress { 0.0 };
            // addSoundbank returns a variant, and only the juce::int64 alternative counts as
            // success.
            if (! std::holds_alternative<juce::int64> (library->addSoundbank (archive, progress)))
                ++failures;
        }
        // This is the only thing that ends the loaders, so it has to be reached whether or not the
        // imports succeeded; a failed one is therefore counted and does not leave the loop.
        importing = false;
    });
    importer.join();
    loaderA.join();
    loaderB.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_GT (opened.load(), 0);
    // The spelling bank and the four imported ones.
    EXPECT_EQ (library->getNumSoundbanks(), 5);
    EXPECT_GT (readAll (library->createInputStreamForUrl ("sonivo:Imported 3/Hits/05bde000_s.wav"))
                   .getSize(),
               0u);
}
} // namespace sonivo::test
