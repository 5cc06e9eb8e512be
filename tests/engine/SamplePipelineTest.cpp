// Loading a loop's sample, following the master tempo through the offline stretch, the disk
// cache of renderings and the failures that end in silence.

#include "engine/core/SonivoLoopPreRenderJob.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/engine/SamplePipelineTestSupport.h"
#include "tests/library/TestSoundbanks.h"

#include <atomic>
#include <thread>
#include <vector>

namespace sonivo::test
{
namespace
{
juce::Array<juce::File> cacheFiles (SonivoSampleManager& manager)
{
    return manager.getCacheFolder ().findChildFiles (juce::File::findFiles, false, "*.rawsample");
}

/** Click positions: frames where the first difference jumps above what the sine can make,
    each click counted once. */
std::vector<int> findClicks (const juce::AudioBuffer<float>& audio)
{
    std::vector<int> clicks;
    const auto* data = audio.getReadPointer (0);
    for (int i = 1; i < audio.getNumSamples (); ++i)
        if (std::abs (data[i] - data[i - 1]) > 0.3f &&
            (clicks.empty () || i - clicks.back () > 2000))
            clicks.push_back (i);
    return clicks;
}
} // namespace

TEST (SampleTempoFromName, ReadsTheTempoFieldOfTheLastPathComponent)
{
    const struct
    {
        const char* name;
        double tempo;
    } cases[] = {
        {"Loop_120_x.wav", 120.0},
        {"B_Loop_095.wav", 95.0},
        {"/samples/Loop_abc_x.wav", 0.0},
        {"/samples/Loop__", 0.0},
        {"", 0.0},
        {"C:\\Samples\\Loop_120_x.wav", 120.0},
        {"C:\\Samples\\B_Loop_095.wav", 95.0},
        {"sonivo:Bank/Loops/Bass_100_a.wav", 100.0},
        {"/a\\b/Drum_090_z.wav", 90.0}, // "/" wins: the part after the last "/"
        {"Ab", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (SonivoSampleAudioSource::getTempoFromFileName (c.name), c.tempo)
            << c.name;
}

class SamplePipeline : public ::testing::Test
{
protected:
    PipelineEngine e;
};

TEST_F (SamplePipeline, ALoadedLoopFollowsTheMasterTempoThroughTheOfflineStretch)
{
    const auto url = loopFile ().getFullPathName ();
    ASSERT_EQ (e.param ("master.masterBpm")->getValue ()->getAsDouble (), 0.0);
    ASSERT_TRUE (e.load (0, url));

    EXPECT_EQ (e.getDouble (0, "sourceBpm"), 120.0);
    EXPECT_EQ (e.param ("master.masterBpm")->getValue ()->getAsDouble (), 120.0);
    EXPECT_EQ (e.getDouble (0, "stretchFactor"), 1.0);
    // Neutral settings: the raw sample itself plays, and nothing goes to disk.
    auto raw = e.source (0).getCurrentSample ();
    ASSERT_NE (raw, nullptr);
    EXPECT_FALSE (raw->key.containsChar ('-'));
    EXPECT_EQ (e.loopParam (0, "totalLength")->getValue ()->getAsInt (), twoBars);
    e.manager ().saveAllToDiskCache ();
    ASSERT_TRUE (e.waitForQueue ());
    EXPECT_TRUE (cacheFiles (e.manager ()).isEmpty ());

    e.setTempo (100.0);
    pumpMessagesFor (50);
    EXPECT_DOUBLE_EQ (e.getDouble (0, "stretchFactor"), 1.2);
    ASSERT_TRUE (e.waitUntilSettled (0));
    auto stretched = e.source (0).getCurrentSample ();
    ASSERT_NE (stretched, nullptr);
    EXPECT_EQ (stretched->key, e.renderedKey (0, url));
    EXPECT_EQ (e.loopParam (0, "totalLength")->getValue ()->getAsInt (), 211680);

    // All eight clicks now fall on the 100 bpm grid, the first one at the rendering's start
    // too (the stretch once placed every click early and cut the first one away); the sine
    // keeps its pitch.
    const auto clicks = findClicks (*stretched->forwardBuffer);
    juce::String found;
    for (int c : clicks)
        found << c << " ";
    const double beat = pipelineRate * 60.0 / 100.0;
    ASSERT_EQ (clicks.size (), 8u) << found;
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (clicks[(size_t)i], i * beat, 128.0) << "beat " << i << ": " << found;
    const auto* data = stretched->forwardBuffer->getReadPointer (0);
    const int from = clicks[clicks.size () - 5] + 2000, to = clicks[clicks.size () - 4] - 1500;
    EXPECT_NEAR (cents (measureFrequency (data, from, to), sineHz), 0.0, 5.0);

    e.setDouble (0, "relativeBpm", 2.0);
    pumpMessagesFor (50);
    EXPECT_DOUBLE_EQ (e.getDouble (0, "stretchFactor"), 0.6);

    e.loopParam (0, "resamplingMode")->getValue ()->setAsInt (3);
    pumpMessagesFor (50);
    EXPECT_EQ (e.getDouble (0, "stretchFactor"), 1.0);
    EXPECT_TRUE (e.source (0).getPreRenderChain ().makeCacheKey ().endsWith ("-beatSynched"));
}

TEST_F (SamplePipeline, OneShotNamesLoadUnloopedWithoutATempo)
{
    const auto audio = makeBeatAudio (22050, 120.0);
    for (const char* name : {"bass_s.wav", "Loop_120_s.wav", "Loop_120_s_b.wav"})
    {
        SCOPED_TRACE (name);
        const auto file = writeWav (pipelineFolder ().getChildFile (name), audio);
        e.param ("master.masterBpm")->getValue ()->setAsDouble (100.0);
        ASSERT_TRUE (e.load (1, file.getFullPathName ()));
        EXPECT_EQ (e.getDouble (1, "sourceBpm"), 0.0);
        EXPECT_EQ (e.getDouble (1, "stretchFactor"), 1.0);
        EXPECT_FALSE (e.source (1).findParameter ("sourceLooping")->getValue ()->getAsBool ());
        if (auto* looping =
                e.engine->getLoop (1)->getControllable ()->findParameter ("loopingEnabled"))
        {
            EXPECT_FALSE (looping->getValue ()->getAsBool ());
        }
        EXPECT_EQ (e.loopParam (1, "totalLength")->getValue ()->getAsInt (), 22050);
    }
}

TEST_F (SamplePipeline, ExactlyOneReverseFlagPlaysTheReversedAudio)
{
    ASSERT_TRUE (e.load (0, loopFile ().getFullPathName ()));
    auto sample = e.source (0).getCurrentSample ();
    ASSERT_NE (sample, nullptr);
    juce::AudioBuffer<float> out (2, 256);
    for (int reverse = 0; reverse < 2; ++reverse)
        for (int global = 0; global < 2; ++global)
        {
            SCOPED_TRACE (juce::String (reverse) + " " + juce::String (global));
            e.loopParam (0, "reverse")->getValue ()->setAsBool (reverse == 1);
            e.loopParam (0, "globalReverse")->getValue ()->setAsBool (global == 1);
            e.source (0).setNextReadPosition (1000);
            e.source (0).getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 256));
            const auto& expected =
                (reverse != global) ? *sample->reversedBuffer : *sample->forwardBuffer;
            for (int i = 0; i < 256; i += 17)
                ASSERT_EQ (out.getSample (0, i), expected.getSample (0, 1000 + i)) << i;
        }
}

TEST_F (SamplePipeline, NeutralityTestsTheActualSemitonesAndOnlyOneShotsAreFaded)
{
    // 44100 frames at 150 bpm under a 100 bpm master: stretch 1.5. A loop's rendering starts
    // with the stretch engine's own first frame (the circle it is rendered as), not faded in
    // from 0; how its end runs into its start is LoopSeam's.
    const auto audio = makeBeatAudio (44100, 150.0);
    const auto file = writeWav (pipelineFolder ().getChildFile ("Loop_150_f.wav"), audio);
    e.setTempo (100.0);
    ASSERT_TRUE (e.load (2, file.getFullPathName ()));
    auto sample = e.source (2).getCurrentSample ();
    ASSERT_NE (sample, nullptr);
    ASSERT_EQ (sample->forwardBuffer->getNumSamples (), 66150);
    for (int c = 0; c < 2; ++c)
        EXPECT_NE (sample->forwardBuffer->getSample (c, 0), 0.0f);

    // 0.4 semitones at tempo 1:1 is a pitch change, not a neutral setting.
    e.setTempo (150.0);
    e.setDouble (2, "pitchSemitones.xyMode", 0.4);
    pumpMessagesFor (50);
    ASSERT_TRUE (e.waitUntilSettled (2));
    sample = e.source (2).getCurrentSample ();
    ASSERT_NE (sample, nullptr);
    EXPECT_TRUE (sample->key.containsChar ('-'));
    EXPECT_EQ (sample->forwardBuffer->getNumSamples (), 44100);

    // A one-shot is rendered from silence into silence: faded in from 0 and out to 1/128.
    const auto hit = writeWav (pipelineFolder ().getChildFile ("Hit_150_s.wav"), audio);
    e.setDouble (3, "pitchSemitones.xyMode", 0.4);
    ASSERT_TRUE (e.load (3, hit.getFullPathName ()));
    sample = e.source (3).getCurrentSample ();
    ASSERT_NE (sample, nullptr);
    EXPECT_TRUE (sample->key.containsChar ('-'));
    ASSERT_EQ (sample->forwardBuffer->getNumSamples (), 44100);
    for (int c = 0; c < 2; ++c)
    {
        const auto* data = sample->forwardBuffer->getReadPointer (c);
        EXPECT_EQ (data[0], 0.0f);
        EXPECT_LE (std::abs (data[44099]), 1.0f / 128.0f);
    }
}

TEST (PreRenderFades, RiseAndFallAndShortenToShortRenders)
{
    // Frames, then the lengths the fades must shrink to.
    const struct
    {
        int frames, fadeIn, fadeOut;
    } cases[] = {{1000, 16, 128}, {100, 16, 100}, {10, 10, 10}, {1, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frames);
        juce::AudioBuffer<float> buffer (2, c.frames);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, c.frames);
        SonivoLoopPreRenderJob::applyFades (buffer, 128);
        const auto* data = buffer.getReadPointer (1);
        for (int i = 0; i < c.frames; ++i)
        {
            const double rise = i < c.fadeIn ? (double)i / c.fadeIn : 1.0;
            const int intoFall = i - (c.frames - c.fadeOut);
            const double fall = intoFall >= 0 ? 1.0 - (double)intoFall / c.fadeOut : 1.0;
            ASSERT_NEAR (data[i], rise * fall, 1.0e-6) << i;
        }
    }
}

TEST_F (SamplePipeline, RenderingsAreSharedAndFoundAgainInThePoolAndOnDisk)
{
    const auto url = loopFile ().getFullPathName ();
    e.param ("master.masterBpm")->getValue ()->setAsDouble (100.0);
    ASSERT_TRUE (e.load (0, url));
    auto first = e.source (0).getCurrentSample ();
    ASSERT_NE (first, nullptr);
    const auto key = first->key;
    EXPECT_EQ (key, e.renderedKey (0, url));
    const auto file = e.manager ().getCacheFolder ().getChildFile (key + ".rawsample");
    EXPECT_FALSE (file.existsAsFile ()); // never written when made

    e.manager ().saveAllToDiskCache ();
    ASSERT_TRUE (e.waitForQueue ());
    EXPECT_TRUE (file.existsAsFile ());

    // A second loop with the same settings plays the same memory without rendering.
    const int renders = SonivoLoopPreRenderJob::renderCount.load ();
    ASSERT_TRUE (e.load (1, url));
    EXPECT_EQ (e.source (1).getCurrentSample ().get (), first.get ());
    EXPECT_EQ (SonivoLoopPreRenderJob::renderCount.load (), renders);

    // Another relative tempo is rendered; going back finds the first rendering again.
    e.setDouble (0, "relativeBpm", 0.5);
    ASSERT_TRUE (e.waitUntilSettled (0));
    EXPECT_EQ (SonivoLoopPreRenderJob::renderCount.load (), renders + 1);
    const auto halfKey = e.source (0).getCurrentSample ()->key;
    e.setDouble (0, "relativeBpm", 1.0);
    ASSERT_TRUE (e.waitUntilSettled (0));
    EXPECT_EQ (e.source (0).getCurrentSample ()->key, key);
    EXPECT_EQ (SonivoLoopPreRenderJob::renderCount.load (), renders + 1);

    // The replaced half-tempo rendering had no other holder: its release wrote it.
    ASSERT_TRUE (e.waitForQueue ());
    EXPECT_TRUE (
        e.manager ().getCacheFolder ().getChildFile (halfKey + ".rawsample").existsAsFile ());

    // A new engine finds the rendering on disk (the pool goes with the old one, so no sample
    // may be held past it).
    first = nullptr;
    e.engine = nullptr;
    PipelineEngine again;
    again.param ("master.masterBpm")->getValue ()->setAsDouble (100.0);
    ASSERT_TRUE (again.load (0, url));
    ASSERT_NE (again.source (0).getCurrentSample (), nullptr);
    EXPECT_EQ (again.source (0).getCurrentSample ()->key, key);
    EXPECT_EQ (again.loopParam (0, "totalLength")->getValue ()->getAsInt (), 211680);
    EXPECT_EQ (SonivoLoopPreRenderJob::renderCount.load (), renders + 1);
}

TEST_F (SamplePipeline, FailedLoadsEndInSilenceWithRenderingCleared)
{
    const auto textFile = pipelineFolder ().getChildFile ("Loop_120_t.wav");
    textFile.replaceWithText ("not audio at all");
    const juce::String urls[] = {
        pipelineFolder ().getChildFile ("Loop_120_missing.wav").getFullPathName (),
        textFile.getFullPathName (),
        "Loop_120_x.wav", // neither "sonivo:" nor absolute
        "sonivo:Not Installed/Loops/Loop_120_x.wav",
    };
    for (const auto& url : urls)
    {
        SCOPED_TRACE (url);
        LoadFromFileJob job (url, &e.manager (), nullptr);
        job.perform (&e.manager ());
        EXPECT_EQ (job.resultCode, 1);
        EXPECT_EQ (job.result, nullptr);

        // The loop that played a sample falls silent.
        ASSERT_TRUE (e.load (4, loopFile ().getFullPathName ()));
        ASSERT_GT (e.loopParam (4, "totalLength")->getValue ()->getAsInt (), 0);
        ASSERT_TRUE (e.load (4, url));
        EXPECT_EQ (e.source (4).getCurrentSample (), nullptr);
        EXPECT_EQ (e.loopParam (4, "totalLength")->getValue ()->getAsInt (), 0);
        EXPECT_FALSE (e.loopParam (4, "rendering")->getValue ()->getAsBool ());
    }
}

TEST (SampleLoading, AFileAtAnotherRateIsConvertedTo44100Hz)
{
    PipelineEngine e;
    const double rate = 48000.0;
    const auto file = writeWav (pipelineFolder ().getChildFile ("Tone_48k.wav"),
                                makeBeatAudio (48000, 1.0, rate, 1000.0), rate);
    LoadFromFileJob job (file.getFullPathName (), &e.manager (), nullptr);
    job.perform (&e.manager ());
    ASSERT_EQ (job.resultCode, 0);
    ASSERT_NE (job.result, nullptr);
    const auto& audio = *job.result->forwardBuffer;
    EXPECT_EQ (audio.getNumSamples (), 44100); // one second, as before
    EXPECT_NEAR (cents (measureFrequency (audio.getReadPointer (1), 2000, 42000), 1000.0), 0.0,
                 5.0);
}

class SoundbankLoading : public ::testing::Test
{
protected:
    SoundbankLoading ()
    {
        library = std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job)
                                                           { job.run (nullptr); });
        juce::StringPairArray info;
        info.set ("title", "Pipeline Grooves");
        info.set ("serial", "90070001");
        ArchiveTree tree;
        tree.add ("Info.plist", makeInfoPlist (info));
        tree.add ("Loops/Loop_120_x.wav", toWav (makeBeatAudio (twoBars, 120.0)));
        tree.add ("Bass/bass_s.wav", toWav (makeBeatAudio (4410, 120.0)));
        const auto archive = pipelineFolder ().getChildFile ("pipeline.sonivo");
        tree.writeTo (archive);
        std::atomic<double> progress{0.0};
        const auto added = library->addSoundbank (archive, progress);
        EXPECT_TRUE (std::holds_alternative<juce::int64> (added));
        library->reloadSoundbankList ();
    }

    std::unique_ptr<SonivoLibraryDatabase> library;
};

TEST_F (SoundbankLoading, MembersLoadThroughTheLibraryAndAreLookedUpInTheCache)
{
    const juce::String url ("sonivo:Pipeline Grooves/Loops/Loop_120_x.wav");
    PipelineEngine e (library.get ());
    e.param ("master.masterBpm")->getValue ()->setAsDouble (100.0);
    ASSERT_TRUE (e.load (0, url));
    EXPECT_EQ (e.loopParam (0, "totalLength")->getValue ()->getAsInt (), 211680);
    e.manager ().saveAllToDiskCache ();
    ASSERT_TRUE (e.waitForQueue ());

    // A new engine finds the rendering by the cache look-up, before any load.
    e.engine = nullptr;
    const int renders = SonivoLoopPreRenderJob::renderCount.load ();
    PipelineEngine again (library.get ());
    again.param ("master.masterBpm")->getValue ()->setAsDouble (100.0);
    ASSERT_TRUE (again.load (0, url));
    EXPECT_EQ (again.loopParam (0, "totalLength")->getValue ()->getAsInt (), 211680);
    EXPECT_EQ (SonivoLoopPreRenderJob::renderCount.load (), renders);
    EXPECT_EQ (again.source (0).getPreRenderChain ().getRawSample (), nullptr); // nothing loaded

    // Once the library is withdrawn, members no longer load.
    again.manager ().withdrawLibrary ();
    LoadFromFileJob job ("sonivo:Pipeline Grooves/Bass/bass_s.wav", &again.manager (), nullptr);
    job.perform (&again.manager ());
    EXPECT_EQ (job.resultCode, 1);
}
} // namespace sonivo::test

namespace sonivo::test
{
TEST_F (SoundbankLoading, WithdrawingTheLibraryWaitsForARunningLoad)
{
    PipelineEngine e (library.get ());
    auto& manager = e.manager ();
    std::atomic<int> loaded{0}, failed{0};
    std::thread loads (
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                LoadFromFileJob job ("sonivo:Pipeline Grooves/Loops/Loop_120_x.wav", &manager,
                                     nullptr);
                job.perform (&manager);
                (job.resultCode == 0 ? loaded : failed)++;
            }
        });
    while (loaded.load () == 0)
        std::this_thread::yield ();
    manager.withdrawLibrary ();
    library.reset (); // gone for good: no job may touch it from here on
    const int loadedAtWithdrawal = loaded.load ();
    loads.join ();
    EXPECT_GE (loadedAtWithdrawal, 1);
    EXPECT_EQ (loaded.load () + failed.load (), 300);
    EXPECT_LE (loaded.load (), loadedAtWithdrawal + 1); // at most the one running then
    EXPECT_GT (failed.load (), 0);
}
} // namespace sonivo::test

namespace sonivo::test
{
TEST (PreRenderKey, TwoThreadsBuildOneChainsKeyTextWithoutBlockingEachOther)
{
    // The message thread and a worker (as the preparation thread does) build the same chain's
    // key text at once: each gets the whole text, and neither waits for the other forever.
    PipelineEngine e;
    auto& chain = e.source (5).getPreRenderChain ();
    const auto expected = chain.makeCacheKey ();
    ASSERT_TRUE (expected.contains ("relativeBpm"));
    std::atomic<int> mismatches{0};
    std::atomic<bool> done{false};
    std::thread worker (
        [&]
        {
            for (int i = 0; i < 300; ++i)
                mismatches += chain.makeCacheKey () == expected ? 0 : 1;
            done = true;
        });
    while (!done.load ())
    {
        mismatches += chain.makeCacheKey () == expected ? 0 : 1;
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (1);
    }
    worker.join ();
    EXPECT_EQ (mismatches.load (), 0);
}
} // namespace sonivo::test
