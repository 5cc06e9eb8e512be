// The player and its samples: a saved state first queues every pooled sample for the disk
// cache; loops play at the tempo their files, states or userbanks give when no host gives one;
// tearing a player instance down while its sample manager is loading through the
// library deletes the library only after the load that uses it has finished, and no job
// reaches it afterwards.

#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterTypeString.h"
#include "engine/samples/SamplePreparationJob.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "library/items/Userbank.h"
#include "library/items/UserbankFolder.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "plugin/actions/LoadUserbankAction.h"
#include "plugin/actions/LoadUserbankDbAction.h"
#include "plugin/actions/SaveUserbankAction.h"
#include "tests/engine/SamplePipelineTestSupport.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/plugin/HostedPlugin.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/SoundbankProcessor.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ThreadSanitizer.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
const juce::String teardownBankTitle ("Teardown Grooves");
const juce::String teardownMemberUrl ("sonivo:Teardown Grooves/Loops/Long_120_x.wav");

/** Twenty seconds of stereo noise as a 32-bit WAV: long enough that decoding it takes a while. */
juce::MemoryBlock makeLongLoopWav ()
{
    juce::AudioBuffer<float> audio (2, 44100 * 20);
    juce::Random random (29);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples (); ++i)
            audio.setSample (c, i, random.nextFloat () * 0.5f - 0.25f);
    return sonivo::test::wavBytes (audio, 44100.0);
}

/** A player processor whose library holds the soundbank with the long loop. */
std::unique_ptr<SonivoPluginProcessor> makeProcessorWithLongLoop ()
{
    return sonivo::test::makeProcessorWithSoundbank (teardownBankTitle, "90290001",
                                                     {{"Loops/Long_120_x.wav", makeLongLoopWav ()}});
}

/** What a library job saw, shared with the test beyond the job's life. */
struct LibraryUseRecord
{
    std::atomic<bool> inside{false};
    std::atomic<int> membersRead{0};
    std::atomic<bool> sawNoLibrary{false};
    std::atomic<juce::int64> finishedAt{0};
};

/** A preparation job that reads the soundbank member through the library several times in one
    use of it, as a slow load does. */
class SlowLibraryReadJob : public SamplePreparationJob
{
public:
    SlowLibraryReadJob (SonivoSampleManager& m, std::shared_ptr<LibraryUseRecord> r, int reads)
        : manager (m), record (std::move (r)), numReads (reads)
    {
    }

    int run (SamplePoolManager*) override
    {
        return manager.useLibrary (
            [this] (SonivoSampleLibrary* library)
            {
                if (library == nullptr)
                {
                    record->sawNoLibrary = true;
                    return 1;
                }
                record->inside = true;
                for (int i = 0; i < numReads; ++i)
                {
                    std::unique_ptr<juce::InputStream> member (
                        library->createInputStreamForUrl (teardownMemberUrl));
                    if (member == nullptr)
                        return 1;
                    juce::MemoryBlock bytes;
                    member->readIntoMemoryBlock (bytes);
                    if (bytes.getSize () > 1000)
                        ++record->membersRead;
                    juce::Thread::sleep (10);
                }
                record->finishedAt = juce::Time::getHighResolutionTicks ();
                return 0;
            });
    }

    int getProgressWeight () const override { return 1; }

private:
    SonivoSampleManager& manager;
    std::shared_ptr<LibraryUseRecord> record;
    const int numReads;
};
} // namespace

TEST (PlayerTeardown, WaitsForALoadInsideTheLibraryBeforeDeletingIt)
{
    // Another player keeps the process settings alive, and the engine is held beyond its
    // instance (as a view or a job may hold it): its preparation thread keeps running after the
    // library is gone, so only the withdrawal keeps jobs away from the deleted library.
    auto otherPlayer = sonivo::test::makePlayerProcessor ();
    auto processor = makeProcessorWithLongLoop ();
    ASSERT_NE (
        processor->getPlayerInstance ().sampleLibrary->findSoundbankByTitle (teardownBankTitle),
        nullptr);
    SonivoEngine::Ptr heldEngine (&processor->getEngine ());
    auto& manager = *heldEngine->getSampleManager ();

    auto running = std::make_shared<LibraryUseRecord> ();
    auto queuedBehind = std::make_shared<LibraryUseRecord> ();
    manager.getPreparationThread ().addJob (new SlowLibraryReadJob (manager, running, 8), false);
    manager.getPreparationThread ().addJob (new SlowLibraryReadJob (manager, queuedBehind, 1),
                                            false);
    const auto deadline = juce::Time::getMillisecondCounter () + 10000;
    while (!running->inside && juce::Time::getMillisecondCounter () < deadline)
        std::this_thread::yield ();
    ASSERT_TRUE (running->inside);

    processor.reset ();
    const auto destroyedAt = juce::Time::getHighResolutionTicks ();

    // The running load read every member with the library alive and ended before the
    // teardown did. The job queued behind it either got in first (the teardown then waited
    // for it as well) or found the library withdrawn; a job queued after the teardown finds
    // no library.
    EXPECT_EQ (running->membersRead.load (), 8);
    EXPECT_FALSE (running->sawNoLibrary);
    EXPECT_NE (running->finishedAt.load (), 0);
    EXPECT_LT (running->finishedAt.load (), destroyedAt);
    auto afterTeardown = std::make_shared<LibraryUseRecord> ();
    manager.getPreparationThread ().addJob (new SlowLibraryReadJob (manager, afterTeardown, 1),
                                            false);
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil (
        [&] { return afterTeardown->sawNoLibrary.load (); }, 10000));
    EXPECT_FALSE (afterTeardown->inside);
    if (queuedBehind->inside)
    {
        EXPECT_EQ (queuedBehind->membersRead.load (), 1);
        EXPECT_LT (queuedBehind->finishedAt.load (), destroyedAt);
    }
    else
    {
        EXPECT_TRUE (queuedBehind->sawNoLibrary);
    }
    EXPECT_EQ (manager.getLibrary (), nullptr);
    heldEngine = nullptr;
}

TEST (PlayerTeardown, DestroyingThePlayerDuringARealLoadEndsCleanly)
{
    // A loop loads the long soundbank member; the player goes while the load runs. Run under
    // the thread sanitizer, any touch of the deleted library or engine shows.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto processor = makeProcessorWithLongLoop ();
        auto& engine = processor->getEngine ();
        auto* adjusting = engine.getControllable ()->findParameter ("loop0.adjusting");
        ASSERT_NE (adjusting, nullptr);
        engine.getControllable ()
            ->findParameter ("loop0.fileName")
            ->getValue ()
            ->setFromString (teardownMemberUrl);
        EXPECT_TRUE (sonivo::test::pumpMessagesUntil (
            [&] { return adjusting->getValue ()->getAsBool (); }, 10000));
        // Later rounds give the load a little more head start.
        juce::Thread::sleep (round * 15);
        processor.reset ();
    }
}

TEST (PlayerState, SavingQueuesThePooledRenderingsForTheDiskCache)
{
    // A loop at another tempo than its file's plays a rendering, which is kept in memory only
    // until a save: a restored project then finds it on disk instead of rendering again.
    auto processor = sonivo::test::makePlayerProcessor ();
    auto& engine = processor->getEngine ();
    auto* controllable = engine.getControllable ();
    const auto file =
        sonivo::test::writeWav (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                    .getChildFile ("state-samples")
                                    .getChildFile ("Loop_120_state.wav"),
                                sonivo::test::makeBeatAudio (4 * 44100, 120.0));
    controllable->findParameter ("master.masterBpm")->getValue ()->setAsDouble (100.0);
    controllable->findParameter ("loop0.fileName")
        ->getValue ()
        ->setFromString (file.getFullPathName ());

    auto& manager = *engine.getSampleManager ();
    auto& source = engine.getLoop (0)->getSampleSource ();
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil (
        [&]
        {
            auto sample = source.getCurrentSample ();
            return sample != nullptr && sample->key.containsChar ('-') &&
                   manager.getPreparationThread ().getNumQueuedJobs () == 0;
        },
        20000));
    const auto cached = manager.getCacheFile (source.getCurrentSample ()->key);
    ASSERT_NE (cached, juce::File ());
    EXPECT_FALSE (cached.existsAsFile ());

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    EXPECT_GT (blob.getSize (), 8u);
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil (
        [&] {
            return manager.getPreparationThread ().getNumQueuedJobs () == 0 &&
                   cached.existsAsFile ();
        },
        20000));
}

namespace
{
/** Renders blocks of 512 frames at 44100 Hz, the first one carrying the MIDI, and returns the
    first output pair's left channel over the whole time. */
juce::AudioBuffer<float> renderWithoutHost (SonivoPluginProcessor& processor, juce::MidiBuffer midi,
                                            int frames)
{
    constexpr int block = 512;
    juce::AudioBuffer<float> out (1, frames);
    juce::AudioBuffer<float> buffer (2, block);
    for (int at = 0; at < frames; at += block)
    {
        const int n = juce::jmin (block, frames - at);
        buffer.setSize (2, n, false, false, true);
        processor.processBlock (buffer, midi);
        midi.clear ();
        out.copyFrom (0, at, buffer, 0, 0, n);
    }
    return out;
}

/** Delivers the parameter changes waiting for the update timer now, as its next tick would. */
void deliverPendingParameterChanges ()
{
    using namespace tvnControllableLib;
    ParameterTypeImpl* const types[] = {
        ParameterTypeFloat::instance.get (), ParameterTypeInt::instance.get (),
        ParameterTypeBool::instance.get (), ParameterTypeString::instance.get (),
        ParameterTypeString::volatileInstance.get ()};
    for (auto* type : types)
        if (type != nullptr)
            type->deliverPendingChanges ();
}

/** Waits until loop 0 has its prepared sample and nothing is left to prepare: no job queued,
    the source neither adjusting, loading nor rendering, and no parameter change left for the
    update timer to deliver (a change delivered later, such as a tempo, sets the source
    adjusting again and starts another preparation). */
bool waitUntilLoop0IsPrepared (SonivoEngine& engine)
{
    auto& source = engine.getLoop (0)->getSampleSource ();
    auto& manager = *engine.getSampleManager ();
    auto* controllable = engine.getControllable ();
    juce::Array<tvnControllableAPI::Parameter*> busy;
    for (const char* name : {"loop0.adjusting", "loop0.loading", "loop0.rendering"})
    {
        auto* flag = controllable->findParameter (name);
        EXPECT_NE (flag, nullptr) << name;
        if (flag == nullptr)
            return false;
        busy.add (flag);
    }
    return sonivo::test::pumpMessagesUntil (
        [&]
        {
            deliverPendingParameterChanges ();
            for (auto* flag : busy)
                if (flag->getValue ()->getAsBool ())
                    return false;
            return source.getCurrentSample () != nullptr &&
                   manager.getPreparationThread ().getNumQueuedJobs () == 0;
        },
        30000);
}

/** Frames between the clicks that start the beats: onsets above half the peak, at least a
    quarter second apart. */
std::vector<int> beatSpacings (const juce::AudioBuffer<float>& audio)
{
    const float* data = audio.getReadPointer (0);
    const float threshold = 0.5f * audio.getMagnitude (0, 0, audio.getNumSamples ());
    std::vector<int> onsets;
    for (int i = 0; i < audio.getNumSamples (); ++i)
        if (std::abs (data[i]) > threshold && (onsets.empty () || i - onsets.back () > 11025))
            onsets.push_back (i);
    std::vector<int> spacings;
    for (size_t k = 1; k < onsets.size (); ++k)
        spacings.push_back (onsets[k] - onsets[k - 1]);
    return spacings;
}

/** Checks that the clicks come a beat of the tempo apart, within 2 ms. */
void expectBeatsAt (const juce::AudioBuffer<float>& audio, double bpm)
{
    const auto spacings = beatSpacings (audio);
    ASSERT_GE (spacings.size (), 3u);
    for (const int spacing : spacings)
        EXPECT_NEAR (spacing, 44100.0 * 60.0 / bpm, 0.002 * 44100.0);
}
} // namespace

TEST (PlayerWithoutHostTempo, ALoopedSampleTriggeredByNote36Sounds)
{
    // A Standalone has no play head: no transport, no tempo. The loop's file names its tempo,
    // which has to carry the player.
    auto processor = sonivo::test::makePlayerProcessor ();
    auto& engine = processor->getEngine ();
    auto* controllable = engine.getControllable ();
    const auto file =
        sonivo::test::writeWav (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                    .getChildFile ("no-host-samples")
                                    .getChildFile ("Loop_120_nohost.wav"),
                                sonivo::test::makeBeatAudio (4 * 44100, 120.0));
    controllable->findParameter ("loop0.fileName")
        ->getValue ()
        ->setFromString (file.getFullPathName ());
    auto& source = engine.getLoop (0)->getSampleSource ();
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil (
        [&] { return source.getCurrentSample () != nullptr; }, 20000));
    EXPECT_DOUBLE_EQ (controllable->findParameter ("master.masterBpm")->getValue ()->getAsDouble (), 120.0);
    EXPECT_DOUBLE_EQ (controllable->findParameter ("master.outputBpm")->getValue ()->getAsDouble (), 120.0);

    processor->prepareToPlay (44100.0, 512);
    const auto out = renderWithoutHost (
        *processor, sonivo::test::notes ({juce::MidiMessage::noteOn (1, 36, (juce::uint8)127)}),
        3 * 44100);
    EXPECT_GT (out.getRMSLevel (0, 0, out.getNumSamples ()), 0.05f);
    expectBeatsAt (out, 120.0);
    processor->releaseResources ();
}

TEST (PlayerWithoutHostTempo, ALoopRestoredFromAStateSoundsAtTheRestoredOrTheSampleTempo)
{
    // The Standalone restores its last state at start; a fresh player saved tempo 0 ("no tempo
    // yet"), which must leave the tempo to the loop's file as in a fresh player.
    const auto file =
        sonivo::test::writeWav (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                    .getChildFile ("no-host-samples")
                                    .getChildFile ("Loop_120_restored.wav"),
                                sonivo::test::makeBeatAudio (4 * 44100, 120.0));
    struct Case
    {
        const char* savedTempo;
        double expectedTempo;
    };
    for (const auto& c : {Case{"100", 100.0}, Case{"0", 120.0}})
    {
        SCOPED_TRACE (c.savedTempo);
        juce::MemoryBlock blob;
        {
            auto saver = sonivo::test::makePlayerProcessor ();
            saver->getStateInformation (blob);
        }
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData (), (int)blob.getSize ());
        ASSERT_NE (xml, nullptr);
        for (auto* group : xml->getChildIterator ())
            for (auto* p : group->getChildIterator ())
            {
                const auto name = p->getStringAttribute ("name");
                if (name == "loop0.fileName")
                    p->setAttribute ("value", file.getFullPathName ());
                else if (name == "master.masterBpm" || name == "master.outputBpm")
                    p->setAttribute ("value", c.savedTempo);
            }
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);

        auto processor = sonivo::test::makePlayerProcessor ();
        processor->setStateInformation (blob.getData (), (int)blob.getSize ());
        auto& engine = processor->getEngine ();
        auto* controllable = engine.getControllable ();
        ASSERT_TRUE (waitUntilLoop0IsPrepared (engine));
        EXPECT_DOUBLE_EQ (
            controllable->findParameter ("master.masterBpm")->getValue ()->getAsDouble (),
            c.expectedTempo);
        EXPECT_DOUBLE_EQ (
            controllable->findParameter ("master.outputBpm")->getValue ()->getAsDouble (),
            c.expectedTempo);

        processor->prepareToPlay (44100.0, 512);
        const auto out = renderWithoutHost (
            *processor,
            sonivo::test::notes ({juce::MidiMessage::noteOn (1, 36, (juce::uint8)127)}),
            3 * 44100);
        EXPECT_GT (out.getRMSLevel (0, 0, out.getNumSamples ()), 0.05f);
        expectBeatsAt (out, c.expectedTempo);
        processor->releaseResources ();
    }
}

namespace
{
/** Sets the saved master tempos of a state; false when it has none. */
bool setSavedTempos (juce::XmlElement& state, const juce::String& tempo)
{
    int replaced = 0;
    for (auto* group : state.getChildIterator ())
        for (auto* p : group->getChildIterator ())
            if (p->getStringAttribute ("name") == "master.masterBpm" ||
                p->getStringAttribute ("name") == "master.outputBpm")
            {
                p->setAttribute ("value", tempo);
                ++replaced;
            }
    return replaced == 2;
}

/** Replaces the saved master tempos in a userbank file. */
void setUserbankFileTempo (const juce::File& file, const juce::String& tempo)
{
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (setSavedTempos (*xml, tempo));
    ASSERT_TRUE (xml->writeTo (file));
}

/** Replaces the saved master tempos in a stored userbank's state. */
void setStoredUserbankTempo (const juce::String& url, const juce::String& tempo)
{
    juce::String stateXml;
    {
        SQLiteTransaction transaction;
        SQLiteStatement select (transaction, "SELECT stateXml FROM Userbank WHERE url=?;");
        select.bindText (1, url);
        select.next ();
        auto& row = select.getResult ();
        ASSERT_TRUE (row.moveNext ());
        stateXml = row.getText (0);
    }
    auto xml = juce::parseXML (stateXml);
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (setSavedTempos (*xml, tempo));
    SQLiteTransaction transaction;
    SQLiteStatement update (transaction, "UPDATE Userbank SET stateXml=? WHERE url=?;");
    update.bindText (1, xml->toString ());
    update.bindText (2, url);
    update.next ();
}
} // namespace

TEST (PlayerWithoutHostTempo, AUserbankOfTheUsersOwnLoopsPlaysAtTheTempoTheirNamesGive)
{
    // A user's own folder of loops, one on a key, saved as a userbank in the library; a new
    // player (no host, no tempo yet) loads the userbank and plays the loop at the tempo in its
    // name, or at its own speed when the name gives none. A userbank stored before its player
    // had a tempo (0) must not pin the tempo to the tempo parameters' 30 bpm minimum.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile ("My Loops");
    struct Case
    {
        const char* fileName;
        double recordedBpm;
        const char* storedTempo; // empty: as the saving player had it
        double expectedBeatBpm;
        bool fromFile; // the userbank saved to a file and loaded from there instead
        bool underSanitizer;
    };
    // The sanitizer build loads one userbank from the library and one from a file: the other
    // cases take the same threads and differ only in the tempo stored or named.
    const Case cases[] = {{"Beat_096_mine.wav", 96.0, "", 96.0, false, true},
                          {"Beat_096_mine.wav", 96.0, "0", 96.0, false, false},
                          {"Beat_096_mine.wav", 96.0, "120", 120.0, false, false},
                          {"untitled groove.wav", 90.0, "", 90.0, false, false},
                          {"Beat_096_mine.wav", 96.0, "0", 96.0, true, true}};
    int count = 0;
    for (const auto& c : cases)
    {
        if (sonivo::test::underThreadSanitizer && ! c.underSanitizer)
            continue;
        SCOPED_TRACE (juce::String (c.fileName) + " stored tempo '" + c.storedTempo + "'" +
                      (c.fromFile ? " in a file" : ""));
        const auto file = sonivo::test::writeWav (folder.getChildFile (c.fileName),
                                                  sonivo::test::makeBeatAudio (4 * 44100, c.recordedBpm));
        const auto name = "Mine " + juce::String (++count);
        const auto userbankFile = folder.getChildFile (name + ".xml");
        juce::String url;
        {
            auto saver = sonivo::test::makePlayerProcessor ();
            auto& engine = saver->getEngine ();
            engine.getControllable ()->findParameter ("loop0.fileName")->getValue ()->setFromString (
                file.getFullPathName ());
            ASSERT_TRUE (waitUntilLoop0IsPrepared (engine));
            auto userbanks = saver->getPlayerInstance ().sampleLibrary->getUserbankFolder ();
            ASSERT_NE (userbanks, nullptr);
            Userbank::create (*userbanks, name, engine.getControllable ());
            ASSERT_TRUE (SaveUserbankAction (&engine, userbankFile).perform ());
            for (auto* item : userbanks->getChildren ())
                if (item->getName () == name)
                    url = item->getUrl ();
        }
        ASSERT_TRUE (url.startsWith ("userbank:")) << url;
        if (juce::String (c.storedTempo).isNotEmpty ())
        {
            if (c.fromFile)
                ASSERT_NO_FATAL_FAILURE (setUserbankFileTempo (userbankFile, c.storedTempo));
            else
                ASSERT_NO_FATAL_FAILURE (setStoredUserbankTempo (url, c.storedTempo));
        }

        auto processor = sonivo::test::makePlayerProcessor ();
        auto& engine = processor->getEngine ();
        if (c.fromFile)
            ASSERT_TRUE (LoadUserbankAction (&engine, userbankFile).perform ());
        else
            ASSERT_TRUE (LoadUserbankDbAction (&engine, url).perform ());
        EXPECT_EQ (engine.getControllable ()->findParameter ("loop0.fileName")->getValue ()->toString (),
                   file.getFullPathName ());
        ASSERT_TRUE (waitUntilLoop0IsPrepared (engine));

        processor->prepareToPlay (44100.0, 512);
        const auto out = renderWithoutHost (
            *processor,
            sonivo::test::notes ({juce::MidiMessage::noteOn (1, 36, (juce::uint8)127)}),
            3 * 44100);
        EXPECT_GT (out.getRMSLevel (0, 0, out.getNumSamples ()), 0.05f);
        expectBeatsAt (out, c.expectedBeatBpm);
        processor->releaseResources ();
    }
}

namespace
{
/** Peak of each beat of a held click loop: the frames from the first click on, cut into
    beats of the tempo at the rate (each beat's window starts a little before its click). */
std::vector<float> beatPeaks (const juce::AudioBuffer<float>& audio, double rate, double bpm)
{
    const float* data = audio.getReadPointer (0);
    const float threshold = 0.25f * audio.getMagnitude (0, 0, audio.getNumSamples ());
    int first = 0;
    while (first < audio.getNumSamples () && std::abs (data[first]) < threshold)
        ++first;
    const double beat = rate * 60.0 / bpm;
    const int lead = (int)(0.05 * rate);
    std::vector<float> peaks;
    for (int b = 0;; ++b)
    {
        const int from = std::max (0, first + (int)std::lround (b * beat) - lead);
        const int to = first + (int)std::lround ((b + 1) * beat) - lead;
        if (to > audio.getNumSamples ())
            break;
        peaks.push_back (audio.getMagnitude (0, from, to - from));
    }
    return peaks;
}
} // namespace

TEST (PlayerWithoutHostTempo, EveryBeatOfAHeldClickLoopSoundsOnEveryPass)
{
    // The click loop of the whole-system test, held over two passes and more at the output
    // rates a player meets. Stretched to another tempo, its first beat came out of the
    // stretch before the rendering's start and was lost on every pass (a peak of 0.015); at
    // its own 120 bpm it plays unstretched. A stretched rendering fades in over its first
    // 16 frames, which takes about half of a click that starts right on its first frame (its
    // peak then lies between 0.24 and 0.29, against about 0.6 on the other beats).
    const auto file = sonivo::test::writeWavFile (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .getChildFile ("no-host-samples")
            .getChildFile ("Loop_120_click.wav"),
        sonivo::test::makeClickLoopAudio (), 44100.0, 24);
    struct Case
    {
        double rate, bpm;
        bool underSanitizer;
    };
    // The sanitizer build plays one case of each path (stretched or not, at the engine's rate
    // or converted to another): the others take the same threads with other factors.
    for (const auto& c : {Case{48000.0, 100.0, true}, Case{44100.0, 100.0, true},
                          Case{48000.0, 140.0, false}, Case{48000.0, 80.0, false},
                          Case{44100.0, 79.0, false}, Case{48000.0, 120.0, true},
                          Case{44100.0, 120.0, true}})
    {
        if (sonivo::test::underThreadSanitizer && ! c.underSanitizer)
            continue;
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.bpm) + " bpm");
        auto processor = sonivo::test::makePlayerProcessor ();
        processor->prepareToPlay (c.rate, 512);
        auto& engine = processor->getEngine ();
        auto* controllable = engine.getControllable ();
        controllable->findParameter ("loop0.fileName")->getValue ()->setFromString (
            file.getFullPathName ());
        ASSERT_TRUE (waitUntilLoop0IsPrepared (engine));
        controllable->findParameter ("master.outputBpm")->getValue ()->setAsDouble (c.bpm);
        controllable->findParameter ("master.masterBpm")->getValue ()->setAsDouble (c.bpm);
        // The loop's sample is stretched to the tempo before it plays.
        auto* length = controllable->findParameter ("loop0.totalLength");
        const int stretched = (int)std::lround (176400.0 * 120.0 / c.bpm);
        ASSERT_TRUE (sonivo::test::pumpMessagesUntil (
            [&] { return length->getValue ()->getAsInt () == stretched; }, 60000))
            << length->getValue ()->getAsInt ();
        ASSERT_TRUE (waitUntilLoop0IsPrepared (engine));
        const double loopSeconds = 8.0 * 60.0 / c.bpm;
        const auto out = renderWithoutHost (
            *processor,
            sonivo::test::notes ({juce::MidiMessage::noteOn (1, 36, (juce::uint8)127)}),
            (int)(c.rate * (2.5 * loopSeconds + 0.5)));
        const auto peaks = beatPeaks (out, c.rate, c.bpm);
        juce::String found;
        for (float p : peaks)
            found << p << " ";
        ASSERT_GE (peaks.size (), 16u) << found;
        for (size_t b = 0; b < peaks.size (); ++b)
            EXPECT_GT (peaks[b], 0.2f) << "beat " << b << ": " << found;
        processor->releaseResources ();
    }
}
