/*
 * Exercises the in-memory pool of prepared samples together with its disk cache: key text, file
 * layout, damaged files, failed writes, overview data and two-thread races. Apart from the key and
 * overview tests, each test builds a PoolFixture, puts samples or files into it, and checks the
 * returned pointers or codes and what is left on disk. Expected file contents come from the byte
 * writers at the top, so the loader is tested on bytes that the pool did not write itself. A
 * sample stays pooled while a reference to it is held, so the tests drop references on purpose to
 * force a miss or to empty the pool.
 */
#include "EngineTestSupport.h"

#include "engine/samples/HousekeepingThread.h"
#include "engine/samples/PreparedSampleKey.h"
#include "engine/samples/RawSampleFile.h"
#include "engine/samples/RemoveSampleFromDiskCacheJob.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace sonivo::test;

namespace
{
// Builds one block of a cache file: channel count, frame count, then the floats of each whole
// channel in turn, not interleaved. Two channels of five frames take 8 + 4 * 10 = 48 bytes.
juce::MemoryBlock blockBytes (int channels, int frames, const std::function<float (int, int)>& f)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    // Written byte by byte, independent of the code under test.
    auto put32 = [&] (juce::uint32 v) {
        // Low byte first, so 5 becomes 05 00 00 00 whatever the byte order of the machine.
        for (int b = 0; b < 4; ++b)
            out.writeByte ((char) ((v >> (8 * b)) & 0xff));
    };
    put32 ((juce::uint32) channels);
    put32 ((juce::uint32) frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const float x = f (c, i);
            juce::uint32 bits;
            // Copies the bit pattern; a cast to an integer would convert the value and lose the
            // fraction.
            std::memcpy (&bits, &x, 4);
            put32 (bits);
        }
    // The stream grows the block with spare room, and flushing trims it to the bytes written.
    // Without this the returned block could be too long and the size comparisons would fail.
    out.flush();
    return bytes;
}

// Gives each channel and frame its own value as long as there are at most 100 frames, so swapped
// channels or shifted frames show up. Channel 1, frame 3 is 103 * 0.25 = 25.75; multiples of a
// quarter are exact in a float, which allows comparing with EXPECT_EQ.
float rampValue (int c, int i)
{
    return (float) (c * 100 + i) * 0.25f;
}

// Builds a complete file: the forward block followed by the reversed block, each with its own two
// counts. For two channels of five frames that is 48 + 48 = 96 bytes.
juce::MemoryBlock fileBytes (int channels, int frames)
{
    auto bytes = blockBytes (channels, frames, rampValue);
    // Frame i of the second block is frame frames - 1 - i of the first, so with five frames it
    // starts with frame 4. The size is computed by hand and must match the layout in blockBytes.
    bytes.append (blockBytes (channels, frames, [&] (int c, int i) { return rampValue (c, frames - 1 - i); }).getData(),
                  (size_t) (8 + 4 * channels * frames));
    return bytes;
}

// Used to backdate files so that a later touch is visible. The time is taken anew on each call, so
// two calls do not give equal values.
juce::Time anHourAgo()
{
    return juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
}
} // namespace

// A key is the digest of the URL alone when the render text is empty, otherwise both digests
// joined by a dash. The two forms are 32 and 32 + 1 + 32 = 65 characters long.
TEST (PreparedSampleKey, IsTheLowercaseMd5OfTheUrlAndOfTheRenderText)
{
    struct Case
    {
        const char* url;
        const char* keyText;
        const char* key;
    };
    // Digests from RFC 1321's test suite and from an independent MD5 tool.
    const Case cases[] = {
        { "", "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "abc", "", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "abc", "f96b697d7cb7938d525a2f31aaf161d0-900150983cd24fb0d6963f7d28e17f72" },
        { "sonivo:Deep House/Drums/Kick Loop 01.wav", "stretch=1.25;pitch=0;mode=Pro V3",
          "99cc1009cf9122a171c751bf6b551d01-20ad147314f41fcb76ff0e51fe38a176" },
        { "userbank:Mein B\xc3\xa4nk/\xc3\x9f.wav", "", "298506c6d55b1148a12177f2e3cb0b6a" },
    };
    for (const auto& c : cases)
    {
        // The last URL has characters outside ASCII, so its bytes must be read as UTF-8 for the
        // digest to match.
        const auto key = makePreparedSampleKey (juce::String::fromUTF8 (c.url), c.keyText);
        EXPECT_EQ (key, c.key) << c.url;
        EXPECT_EQ (isRenderedSampleKey (key), key.length() == 65);
    }
    // Near misses: upper-case digits, the right length of 65 without a dash, one digit too few,
    // and path characters in place of digits. The last matters because a key becomes part of a
    // file name.
    for (const char* notAKey : { "99CC1009CF9122A171C751BF6B551D01-20ad147314f41fcb76ff0e51fe38a176",
                                 "99cc1009cf9122a171c751bf6b551d0120ad147314f41fcb76ff0e51fe38a1766",
                                 "99cc1009cf9122a171c751bf6b551d01-20ad147314f41fcb76ff0e51fe38a17",
                                 "../c1009cf9122a171c751bf6b551d01-20ad147314f41fcb76ff0e51fe38a176" })
        EXPECT_FALSE (isRenderedSampleKey (notAKey)) << notAKey;
}

// Checks reading and writing separately against the same hand-made bytes, so an error shared by
// the loader and the saver cannot cancel itself out.
TEST (SamplePool, AFileWrittenByteByByteLoadsBackAndASavedSampleHasTheSameBytes)
{
    PoolFixture fixture;
    fixture.folder.createDirectory();
    const auto file = fixture.folder.getChildFile (renderedKey + ".rawsample");
    const auto expected = fileBytes (2, 5);
    ASSERT_TRUE (file.replaceWithData (expected.getData(), expected.getSize()));

    {
        // Nothing holds this key yet, so the look-up has to go to the file. The references live in
        // this inner scope, which lets the count after it fall to zero.
        auto sample = fixture.pool->lookup (renderedKey);
        ASSERT_NE (sample, nullptr);
        EXPECT_EQ (sample->key, renderedKey);
        ASSERT_EQ (sample->forwardBuffer->getNumChannels(), 2);
        ASSERT_EQ (sample->forwardBuffer->getNumSamples(), 5);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 5; ++i)
            {
                EXPECT_EQ (sample->forwardBuffer->getSample (c, i), rampValue (c, i));
                EXPECT_EQ (sample->reversedBuffer->getSample (c, i), rampValue (c, 4 - i));
            }
        EXPECT_EQ (fixture.pool->getNumPooledSamples(), 1);

        // Saved again from memory under another key, the bytes are the same.
        auto copy = new PreparedSample (numberedKey (1), fixture.pool.get(),
                                        std::make_unique<juce::AudioBuffer<float>> (*sample->forwardBuffer),
                                        std::make_unique<juce::AudioBuffer<float>> (*sample->reversedBuffer));
        PreparedSample::Ptr held (copy);
        // No file exists under this second key, so the save has to write one; an existing file
        // would only be touched.
        EXPECT_EQ (fixture.pool->saveToDiskCache (held, false), 0);
        juce::MemoryBlock written;
        fixture.folder.getChildFile (numberedKey (1) + ".rawsample").loadFileAsData (written);
        EXPECT_EQ (written, expected);
    }
    EXPECT_EQ (fixture.pool->getNumPooledSamples(), 0); // the samples left with their last references
}

// A file must match its counts exactly to be accepted. Otherwise the look-up returns null and
// removes the file, which also gives the next case a clean start.
TEST (SamplePool, DamagedFilesAreMissesAndAreDeleted)
{
    PoolFixture fixture;
    fixture.folder.createDirectory();
    // Two blocks of 8 + 4 * 2 * 4 = 40 bytes, 80 in all; a cut at 20 bytes therefore ends after
    // three floats of the first block.
    const auto good = fileBytes (2, 4);
    struct Case
    {
        const char* what;
        std::function<juce::MemoryBlock()> bytes;
    };
    // In the bit ranges below, bits 0 to 31 are the channel count and bits 32 to 63 the frame
    // count. 0xfffffff0 reads as -16 when signed. Two counts of 0x7fffffff at 4 bytes a sample
    // come to nearly 2^64 bytes, which overflows a signed 64-bit size, so a size check has to
    // withstand that product.
    const Case cases[] = {
        { "empty", [] { return juce::MemoryBlock(); } },
        { "cut inside the first block", [&] { return juce::MemoryBlock (good.getData(), 20); } },
        { "cut inside the second block", [&] { return juce::MemoryBlock (good.getData(), good.getSize() - 1); } },
        { "one byte too many", [&] { auto b = good; b.append ("x", 1); return b; } },
        { "no channels", [] { auto b = blockBytes (0, 4, rampValue); b.append (blockBytes (0, 4, rampValue).getData(), 8); return b; } },
        { "negative frames", [] { auto b = blockBytes (1, 0, rampValue); b.setBitRange (32, 32, 0xfffffff0); return b; } },
        { "huge counts", [] { auto b = blockBytes (1, 0, rampValue); b.setBitRange (0, 32, 0x7fffffff); b.setBitRange (32, 32, 0x7fffffff); return b; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = fixture.pool->getCacheFile (renderedKey);
        const auto bytes = c.bytes();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()) || bytes.getSize() == 0);
        // JUCE deletes a file when its content is replaced with zero bytes, so the empty file has
        // to be created separately. Otherwise this case would test a missing file.
        if (bytes.getSize() == 0)
            file.create();
        EXPECT_EQ (fixture.pool->lookup (renderedKey), nullptr);
        EXPECT_FALSE (file.exists());
    }
}

TEST (SamplePool, SavingTouchesAnExistingFileAndNeverWritesPlainKeys)
{
    PoolFixture fixture;
    auto plain = makeSample (fixture.pool.get(), plainKey);
    // Saving a plain key counts as success although nothing is written, so callers need not sort
    // out such samples first.
    EXPECT_EQ (fixture.pool->saveToDiskCache (plain, false), 0);
    EXPECT_EQ (fixture.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    auto rendered = makeSample (fixture.pool.get(), renderedKey);
    const auto file = fixture.pool->getCacheFile (renderedKey);
    // One channel of three frames, so an overwrite by the save would be seen in the bytes.
    const auto other = fileBytes (1, 3); // content that differs from the sample's
    ASSERT_TRUE (file.replaceWithData (other.getData(), other.getSize()));
    file.setLastModificationTime (anHourAgo());

    EXPECT_EQ (fixture.pool->saveToDiskCache (rendered, false), 0);
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, other);
    // An hour ago plus 59 minutes is one minute ago: the file must have been touched within the
    // last minute, which leaves room for coarse file times.
    EXPECT_GT (file.getLastModificationTime(), anHourAgo() + juce::RelativeTime::minutes (59));
}

TEST (SamplePool, AHitInMemoryNeverReadsTheDiskAndADiskHitTouchesTheFile)
{
    PoolFixture fixture;
    auto inMemory = makeSample (fixture.pool.get(), renderedKey);
    fixture.folder.createDirectory();
    const auto file = fixture.pool->getCacheFile (renderedKey);
    file.replaceWithText ("damaged"); // reading it would delete it
    file.setLastModificationTime (anHourAgo());
    // Read back from the file rather than kept from the call above, because the file system may
    // round the time it stores.
    const auto before = file.getLastModificationTime();

    EXPECT_EQ (fixture.pool->lookup (renderedKey), inMemory);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getLastModificationTime(), before);

    const auto diskKey = numberedKey (5);
    const auto bytes = fileBytes (2, 8);
    const auto diskFile = fixture.pool->getCacheFile (diskKey);
    diskFile.replaceWithData (bytes.getData(), bytes.getSize());
    diskFile.setLastModificationTime (anHourAgo());
    auto loaded = fixture.pool->lookup (diskKey);
    ASSERT_NE (loaded, nullptr);
    EXPECT_GT (diskFile.getLastModificationTime(), anHourAgo() + juce::RelativeTime::minutes (59));
    // The reference in loaded keeps the sample pooled, so the same object comes back instead of a
    // second copy from disk.
    EXPECT_EQ (fixture.pool->lookup (diskKey), loaded); // now from memory
    EXPECT_EQ (fixture.pool->lookup (numberedKey (6)), nullptr);
}

// Checks how frames map to overview buckets, including sounds shorter than the overview, where a
// bucket spans one frame or none.
TEST (SamplePool, OverviewPairsCoverChannelZeroOrBothChannels)
{
    struct Case
    {
        const char* what;
        int channels;
        int frames;
        int bucket;
        PreparedSample::MinMax expected;
    };
    // Channel 0 rises from 0, channel 1 falls from 0, channel 2 is a large spike that must be
    // ignored. 1024 frames: bucket i covers frames 2i and 2i+1.
    auto value = [] (int c, int i) { return c == 0 ? (float) i : (c == 1 ? -(float) i : 1.0e6f); };
    // The expected pairs fit a start of bucket * frames / 512, rounded, and a step of frames /
    // 512, also rounded. For 300 frames, bucket 100 starts at 58.6, so at frame 59, and the step
    // 0.59 becomes 1. For 200 frames the step 0.39 becomes 0, and the empty bucket stays at zero.
    // For 1000 frames, bucket 511 starts at 998 and takes the last two frames.
    const Case cases[] = {
        { "mono", 1, 1024, 10, { 20.0f, 21.0f } },
        { "stereo", 2, 1024, 10, { -21.0f, 21.0f } },
        { "three channels", 3, 1024, 10, { -21.0f, 21.0f } },
        { "fewer frames than buckets: step rounds to 1", 1, 300, 100, { 59.0f, 59.0f } },
        { "fewer frames than buckets: step rounds to 0", 1, 200, 3, { 0.0f, 0.0f } },
        { "bucket past the end", 1, 1000, 511, { 998.0f, 999.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto overview = PreparedSample::computeOverview (*makeBuffer (c.channels, c.frames, value));
        EXPECT_EQ (overview[(size_t) c.bucket].min, c.expected.min);
        EXPECT_EQ (overview[(size_t) c.bucket].max, c.expected.max);
    }
    // A new AudioBuffer has undefined content, so silence has to be set explicitly.
    juce::AudioBuffer<float> cleared (2, 1024);
    cleared.clear();
    for (const auto& pair : PreparedSample::computeOverview (cleared))
        EXPECT_TRUE (pair.min == 0.0f && pair.max == 0.0f);
}

TEST (SamplePool, AFailedWriteLeavesNothingAndReportsIt)
{
    PoolFixture fixture;
    fixture.folder.createDirectory();

    // The file's name is taken by a folder: the finished write cannot be put in place.
    auto blocked = makeSample (fixture.pool.get(), numberedKey (1));
    const auto blocking = fixture.pool->getCacheFile (numberedKey (1));
    blocking.createDirectory();
    // A file inside keeps the folder from being replaced by a rename or removed by a plain delete.
    // The delete job further down relies on this too.
    blocking.getChildFile ("inside").replaceWithText ("x");
    EXPECT_NE (fixture.pool->saveToDiskCache (blocked, false), 0);

    // The disk fills up part-way: a file-size limit makes the writes fail.
    auto large = makeSample (fixture.pool.get(), numberedKey (2), 2, 100000);
    rlimit original {};
    getrlimit (RLIMIT_FSIZE, &original);
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit returns an
    // error instead, which the save can report.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = original;
    // The sample needs 2 * 100000 * 4 = 800000 bytes for each direction, so a limit of 100000
    // bytes stops the save part-way. Only the soft limit is lowered, because a process may raise
    // that again up to its hard limit.
    limited.rlim_cur = 100000;
    setrlimit (RLIMIT_FSIZE, &limited);
    const int code = fixture.pool->saveToDiskCache (large, false);
    // The limit holds for the whole process, so it is lifted before any expectation can fail and
    // write output.
    setrlimit (RLIMIT_FSIZE, &original);
    std::signal (SIGXFSZ, previousHandler);
    EXPECT_EQ (code, SamplePoolManager::cacheWriteFailed);

    // Only the blocking folder is left.
    const auto left = fixture.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    ASSERT_EQ (left.size(), 1);
    EXPECT_TRUE (left[0].isDirectory());

    // A folder that cannot be made is reported too.
    fixture.directory.value.set (fixture.root.getChildFile ("a file").getChildFile ("cache").getFullPathName());
    // The parent of the new cache folder is now a regular file, so the folder cannot be created.
    fixture.root.getChildFile ("a file").replaceWithText ("not a folder");
    // Called directly so that the pool takes up the new folder at once, without pumping messages.
    fixture.pool->parameterChanged (fixture.directory.def);
    EXPECT_EQ (fixture.pool->saveToDiskCache (blocked, false), SamplePoolManager::cacheFolderUnavailable);

    // The delete job reports a file that stays, and succeeds for one that is gone.
    RemoveSampleFromDiskCacheJob removeMissing (fixture.folder.getChildFile (numberedKey (9) + ".rawsample"));
    // A file that is already gone is what the job wants to achieve, so it counts as success.
    EXPECT_EQ (removeMissing.run (nullptr), 0);
    RemoveSampleFromDiskCacheJob removeNonEmpty (blocking);
    EXPECT_EQ (removeNonEmpty.run (nullptr), SamplePoolManager::cacheDeleteFailed);
    const auto usersFile = fixture.folder.getChildFile ("notes.txt");
    usersFile.replaceWithText ("mine");
    // The name does not have the form of a cache file, so the job must refuse it and leave the
    // file in place.
    RemoveSampleFromDiskCacheJob removeForeign (usersFile);
    EXPECT_EQ (removeForeign.run (nullptr), SamplePoolManager::cacheDeleteFailed);
    EXPECT_TRUE (usersFile.existsAsFile());
}

// A folder text that is not an absolute path turns the cache off: both path getters return an
// empty File and saving reports cacheDisabled.
TEST (SamplePool, ARelativeFolderTextDisablesTheCache)
{
    PoolFixture fixture;
    fixture.directory.value.set ("RenderCache");
    fixture.pool->parameterChanged (fixture.directory.def);
    EXPECT_EQ (fixture.pool->getCacheFolder(), juce::File());
    EXPECT_EQ (fixture.pool->getCacheFile (renderedKey), juce::File());
    auto sample = makeSample (fixture.pool.get(), renderedKey);
    EXPECT_EQ (fixture.pool->saveToDiskCache (sample, false), SamplePoolManager::cacheDisabled);
    // Releases the only reference, so that the look-up cannot be answered from memory.
    sample = nullptr;
    EXPECT_EQ (fixture.pool->lookup (renderedKey), nullptr);
    // The text must not be resolved against the working directory either.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("RenderCache").exists());
}

TEST (SamplePool, SaveAllQueuesOneSaveForEverySample)
{
    PoolFixture fixture;
    std::vector<PreparedSample::Ptr> samples;
    for (int i = 1; i <= 3; ++i)
        samples.push_back (makeSample (fixture.pool.get(), numberedKey (i)));
    samples.push_back (makeSample (fixture.pool.get(), plainKey));
    fixture.pool->saveAllToDiskCache();
    // The plain sample gets a job like the others, but its save writes nothing: four jobs run and
    // three files appear.
    EXPECT_EQ (fixture.pool->getPreparationThread().getNumQueuedJobs(), 4);
    EXPECT_EQ (fixture.runQueuedJobs(), 4);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE (fixture.pool->getCacheFile (numberedKey (i)).existsAsFile());
    EXPECT_EQ (fixture.folder.getNumberOfChildFiles (juce::File::findFiles), 3);

    // Samples whose only holder was a save job leave the pool when it has run.
    samples.clear();
    EXPECT_EQ (fixture.pool->getNumPooledSamples(), 0);
}

// One thread looks up a key while this one keeps creating and releasing the sample behind it. A
// look-up must return either null or a sample that stays whole while the caller holds it.
TEST (SamplePool, LookupsRacingLastReleasesNeverReturnADyingSample)
{
    PoolFixture fixture;
    std::atomic<bool> stop { false };
    std::atomic<int> found { 0 };
    std::thread looker ([&] {
        while (! stop)
        {
            // The plain key never reaches the disk, so whatever is found here came from memory.
            if (auto sample = fixture.pool->lookup (plainKey))
            {
                EXPECT_EQ (sample->key, plainKey);
                EXPECT_EQ (sample->forwardBuffer->getNumSamples(), 16);
                ++found;
            }
            // Lets the releasing thread take the pool's lock: a look-up spinning on it
            // starves the releases on a loaded machine and stretches the test to many seconds.
            std::this_thread::yield();
        }
    });
    // The looker may start late on a busy machine: the releases go on until it has found
    // samples among them (bounded, so that a look-up that never finds one fails the test).
    for (int i = 0; i < 3000 || (found.load() < 100 && i < 300000); ++i)
    {
        // At least 3000 rounds run; after that the loop goes on only while fewer than 100 samples
        // were found, up to 300000 rounds.
        auto sample = makeSample (fixture.pool.get(), plainKey, 1, 16);
        std::this_thread::yield();
        sample = nullptr; // often the last reference, racing the look-up
    }
    stop = true;
    // The looker may hold the last reference, so the pool can be counted only after it has ended.
    looker.join();
    EXPECT_EQ (fixture.pool->getNumPooledSamples(), 0);
    // Without a single hit the race was not exercised, and the test would pass without showing
    // anything.
    EXPECT_GT (found.load(), 0);
}

// Switches the cache folder back and forth while another thread saves. Saves may fail, but no
// partly written file may stay behind in either folder.
TEST (SamplePool, FolderChangesDuringSavesAreSafe)
{
    PoolFixture fixture;
    const auto second = fixture.root.getChildFile ("Second");
    std::atomic<bool> done { false };
    std::atomic<int> failures { 0 };
    std::thread saver ([&] {
        for (int i = 1; i <= 300; ++i)
        {
            // Each round uses a new key, so the save has a file to write rather than an earlier
            // one to touch.
            auto sample = makeSample (fixture.pool.get(), numberedKey (i), 2, 32);
            if (fixture.pool->saveToDiskCache (sample, false) != 0)
                ++failures;
        }
        done = true;
    });
    bool toSecond = true;
    while (! done)
    {
        fixture.directory.value.set ((toSecond ? second : fixture.folder).getFullPathName());
        toSecond = ! toSecond;
        pumpMessagesFor (2); // delivers the change to the pool and to housekeeping
    }
    saver.join();
    // A save may fail when its folder is removed under it; it then reports and leaves nothing.
    EXPECT_LT (failures.load(), 300);
    // Both folders are searched, since the switching may stop at either one. A leftover temporary
    // file would show by a name that is not a cache file's.
    for (const auto& folder : { fixture.folder, second })
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            EXPECT_TRUE (isRawSampleFileName (file.getFileName())) << file.getFullPathName();
}
