// The browser's prelisten chain inside a real engine: its loader thread with generated files
// and a real library file, the one-shot rule, the Intonix settings per sample, the tempo sync
// the mixer carries out, the level and bus it is heard at, and teardown during a decode.

#include "engine/settings/SonivoSettings.h"
#include "tests/engine/PrelistenTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <mutex>
#include <thread>

namespace sonivo::test
{
namespace
{
constexpr int prelistenBlock = 512;

/** Records every value "sampleUrl" takes, on the thread that sets it. */
struct UrlRecorder : public tvnControllableAPI::ParameterChangeListener
{
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& p) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        urls.add (p->getValue ()->toString ());
    }
    juce::StringArray get ()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return urls;
    }
    std::mutex mutex;
    juce::StringArray urls;
};

class Prelisten : public ::testing::Test
{
protected:
    Prelisten ()
    {
        auto* settings = SonivoSettings::getInstance ();
        settings->enableMasterRealtimeStretching.value.set (false);
        settings->prelistenOutputBus.value.set (0);
        settings->prelistenLevel.value.set (1.0);
        engine = new SonivoEngine (bank.library.get ());
        chain = engine->getPrelistenChain ();
        chain->getSource ().getFormatManager ().registerFormat (new SlowTestFormat (slowLog),
                                                                false);
        urlParameter = chain->getControllable ()->findParameter ("sampleUrl");
        urlParameter->addListener (&recorder, true);
    }

    ~Prelisten () override
    {
        if (engine != nullptr)
        {
            urlParameter->removeListener (&recorder, true);
            if (prepared)
                engine->getAudioSource ()->releaseResources ();
        }
        engine = nullptr;
        auto* settings = SonivoSettings::getInstance ();
        settings->prelistenOutputBus.value.set (0);
        settings->prelistenLevel.value.set (settings->prelistenLevel.defaultValue.get ());
    }

    tvnControllableAPI::Parameter* param (const juce::String& path)
    {
        auto* p = engine->getControllable ()->findParameter (path);
        EXPECT_NE (p, nullptr) << path;
        return p;
    }
    double number (const juce::String& path) { return param (path)->getValue ()->getAsDouble (); }
    bool flag (const juce::String& path) { return param (path)->getValue ()->getAsBool (); }
    void set (const juce::String& path, double v) { param (path)->getValue ()->setAsDouble (v); }
    void set (const juce::String& path, bool v) { param (path)->getValue ()->setAsBool (v); }

    bool waitForLoader (int timeoutMs = 20000)
    {
        return pumpMessagesUntil ([&] { return chain->getLoader ().isIdle (); }, timeoutMs);
    }

    /** Sends url and waits until the loader has carried it out. */
    void load (const juce::String& url)
    {
        chain->loadSample (url);
        ASSERT_TRUE (waitForLoader ()) << url;
    }

    juce::File file (const juce::String& relativePath)
    {
        return folder.get ().getChildFile (relativePath);
    }

    juce::String writeLoop (const juce::String& relativePath, double bpm, int frames)
    {
        return writeWav (file (relativePath), makeBeatAudio (frames, bpm)).getFullPathName ();
    }

    void prepare ()
    {
        engine->getAudioSource ()->prepareToPlay (prelistenBlock, pipelineRate);
        prepared = true;
    }

    /** Renders frames of the engine's 32 output channels in blocks. */
    juce::AudioBuffer<float> render (int frames)
    {
        juce::AudioBuffer<float> out (SonivoEngine::outputChannels, frames);
        out.clear ();
        for (int done = 0; done < frames; done += prelistenBlock)
        {
            const int n = juce::jmin (prelistenBlock, frames - done);
            engine->getAudioSource ()->getNextAudioBlock (
                juce::AudioSourceChannelInfo (&out, done, n));
        }
        return out;
    }

    PrelistenLibrary bank;
    TempFolder folder;
    SlowTestFormat::Log slowLog;
    SonivoEngine::Ptr engine;
    SonivoPrelistenChain* chain = nullptr;
    tvnControllableAPI::Parameter::Ptr urlParameter;
    UrlRecorder recorder;
    bool prepared = false;
};

/** Frames where the signal's magnitude first rises above the threshold, each beat once. */
std::vector<int> findBeats (const float* data, int frames, float threshold)
{
    std::vector<int> beats;
    for (int i = 0; i < frames; ++i)
        if (std::abs (data[i]) > threshold && (beats.empty () || i - beats.back () > 8000))
            beats.push_back (i);
    return beats;
}
} // namespace

TEST_F (Prelisten, RequestsSentDuringALongDecodeAreReplacedSoOnlyTheLastLoadsAfterIt)
{
    const auto slow = file ("slow/long.slow");
    SlowTestFormat::write (slow, 30 * PrelistenLoaderThread::framesPerRead);
    const auto first = writeLoop ("a/Loop_120_a.wav", 120.0, 4410);
    const auto second = writeLoop ("a/Loop_120_b.wav", 120.0, 5000);
    const auto third = writeLoop ("a/Loop_120_c.wav", 120.0, 6000);

    chain->loadSample (slow.getFullPathName ());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return chain->getLoader ().isDecoding (); }, 10000));
    for (const auto& url : {first, second, third})
        chain->loadSample (url);
    ASSERT_TRUE (waitForLoader ());

    juce::StringArray expected;
    expected.add (slow.getFullPathName ());
    expected.add (third);
    EXPECT_EQ (recorder.get (), expected);
    EXPECT_EQ (number ("prelisten.totalLength"), 6000.0);
    EXPECT_EQ (param ("prelisten.sampleUrl")->getValue ()->toString (), third);
}

TEST_F (Prelisten, EmptyAndUnopenableUrlsClearWhileUnreadableStreamsKeepTheBuffer)
{
    const auto good = PrelistenLibrary::url ("Loops/01sub120_C_1.wav");
    const auto notAudio = file ("user/Loop_120_text.wav").getFullPathName ();
    file ("user").createDirectory ();
    juce::File (notAudio).replaceWithText ("no format reads this");
    const struct
    {
        const char* name;
        juce::String url;
        int expectedLength;
        bool intonixPresetFollows; // the general preset replaces the listed one
    } cases[] = {
        {"empty", "", 0, false},
        {"no such file", "/nowhere/Loop_120_gone.wav", 0, true},
        {"no such member", PrelistenLibrary::url ("Loops/gone.wav"), 0, true},
        {"not audio", notAudio, PrelistenLibrary::loopFrames, true},
    };
    // The switch is heard on the message thread and turns the correction on for whatever is
    // loaded. Heard late (a loader that finishes before the first wait pumps a message), it
    // would land after a later load and turn the correction on for a sample loaded without it.
    set ("prelisten.enableIntonixOnPreListening", true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return flag ("prelisten.intonix.isEnabled"); }));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load (good);
        ASSERT_EQ (number ("prelisten.totalLength"), (double)PrelistenLibrary::loopFrames);
        ASSERT_EQ (number ("prelisten.intonix.sensitivityFactor"), 0.0);
        ASSERT_TRUE (flag ("prelisten.intonix.isEnabled"));
        set ("prelisten.sourceLooping", false); // shows whether the loader touched it

        load (c.url);
        EXPECT_EQ (number ("prelisten.totalLength"), (double)c.expectedLength);
        EXPECT_EQ (param ("prelisten.sampleUrl")->getValue ()->toString (), c.url);
        if (c.expectedLength > 0)
        {
            EXPECT_FALSE (flag ("prelisten.sourceLooping"));
        }
        // Unknown to the library: Intonix off with the general preset; an empty URL leaves
        // the Intonix settings alone.
        EXPECT_EQ (number ("prelisten.intonix.sensitivityFactor"),
                   c.intonixPresetFollows ? 0.5 : 0.0);
        EXPECT_EQ (flag ("prelisten.intonix.isEnabled"), !c.intonixPresetFollows);
    }
}

TEST_F (Prelisten, TheFileNameAloneDecidesWhetherASamplePlaysOnce)
{
    const struct
    {
        juce::String url;
        bool loops;
    } cases[] = {
        {PrelistenLibrary::url ("Loops/bass_s.wav"), false},
        {PrelistenLibrary::url ("Loops/bass_s_2.wav"), false},
        {PrelistenLibrary::url ("Loops/bass_sub.wav"), true},
        // A "." in a folder name does not hide the file name.
        {writeLoop ("Bank 1.5/Loops/bass_s.wav", 120.0, 4410), false},
        {writeLoop ("Bank 1.5/Loops/bass_sub.wav", 120.0, 4410), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        set ("prelisten.sourceLooping", !c.loops);
        load (c.url);
        EXPECT_GT (number ("prelisten.totalLength"), 0.0);
        EXPECT_EQ (flag ("prelisten.sourceLooping"), c.loops);
    }
}

TEST_F (Prelisten, EachLoadSetsTheIntonixSwitchAndPresetBySampleInstrument)
{
    const struct
    {
        juce::String url;
        bool enabled;
        double sensitivity;
        double transient;
    } cases[] = {
        {PrelistenLibrary::url ("Loops/01sub120_C_1.wav"), true, 0.0, (double)1.1f},
        {PrelistenLibrary::url ("Loops/02SUB120_C_1.wav"), true, 0.5, 1.0},
        {PrelistenLibrary::url ("Loops/03drm120_Groove_1.wav"), false, 0.5, 1.0},
        {PrelistenLibrary::url ("Loops/04amb120_Air_1.wav"), false, 0.5, 1.0},
        {writeLoop ("user/01sub120_C_1.wav", 120.0, 4410), false, 0.5, 1.0},
    };
    // The switch is heard on the message thread and turns the correction on for whatever is
    // loaded. Heard late (a loader that finishes before the first wait pumps a message), it
    // would land after a later load and turn the correction on for a sample loaded without it.
    set ("prelisten.enableIntonixOnPreListening", true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return flag ("prelisten.intonix.isEnabled"); }));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        set ("prelisten.intonix.smoothingFactor", 120.0);
        set ("prelisten.intonix.pitchCorrectFactor", 0.7);
        load (c.url);
        EXPECT_EQ (flag ("prelisten.intonix.isEnabled"), c.enabled);
        EXPECT_EQ (number ("prelisten.intonix.sensitivityFactor"), c.sensitivity);
        EXPECT_EQ (number ("prelisten.intonix.transientFactor"), c.transient);
        EXPECT_EQ (number ("prelisten.intonix.smoothingFactor"), 46.0);
        EXPECT_EQ (number ("prelisten.intonix.pitchCorrectFactor"), 0.0);
    }

    // With pre-listening Intonix off, even a listed sample stays uncorrected.
    set ("prelisten.enableIntonixOnPreListening", false);
    pumpMessagesFor (50);
    load (PrelistenLibrary::url ("Loops/01sub120_C_1.wav"));
    EXPECT_FALSE (flag ("prelisten.intonix.isEnabled"));
}

TEST_F (Prelisten, TurningIntonixOnSwitchesADrumSampleOnUntilTheNextLoad)
{
    const auto drums = PrelistenLibrary::url ("Loops/03drm120_Groove_1.wav");
    set ("prelisten.enableIntonixOnPreListening", false);
    load (drums);
    EXPECT_FALSE (flag ("prelisten.intonix.isEnabled"));

    set ("prelisten.enableIntonixOnPreListening", true); // heard on the message thread
    ASSERT_TRUE (pumpMessagesUntil ([&] { return flag ("prelisten.intonix.isEnabled"); }));

    load (drums);
    EXPECT_FALSE (flag ("prelisten.intonix.isEnabled"));
}

TEST_F (Prelisten, IsHeardOnItsOutputBusAtItsLevelWithoutAllocating)
{
    auto* settings = SonivoSettings::getInstance ();
    settings->prelistenOutputBus.value.set (3);
    settings->prelistenLevel.value.set (0.5);
    set ("prelisten.syncToMaster", false);
    const auto audio = makeBeatAudio (20000, 120.0);
    const auto url = writeWav (file ("user/Loop_120_bus.wav"), audio).getFullPathName ();
    load (url);
    prepare ();

    AllocationCounter counter;
    const auto out = render (16384);
    EXPECT_EQ (counter.count (), 0u);

    // A user file has no library entry: uncorrected, unstretched, so the copy is exact.
    for (int i = 0; i < out.getNumSamples (); i += 97)
    {
        ASSERT_NEAR (out.getSample (6, i), 0.5f * audio.getSample (0, i), 1.0e-6f) << i;
        ASSERT_NEAR (out.getSample (7, i), 0.5f * audio.getSample (1, i), 1.0e-6f) << i;
    }
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples ()), 0.0f);
    EXPECT_GT (out.getRMSLevel (6, 0, out.getNumSamples ()), 0.05f);

    // Real-time master stretching sends everything to the first pair.
    settings->enableMasterRealtimeStretching.value.set (true);
    const auto first = render (4096);
    settings->enableMasterRealtimeStretching.value.set (false);
    EXPECT_GT (first.getRMSLevel (0, 0, 4096), 0.05f);
    EXPECT_EQ (first.getMagnitude (6, 0, 4096), 0.0f);
}

TEST_F (Prelisten, SyncedToTheMasterTempoItsBeatsFollowTheMasterFromTheSampleStart)
{
    set ("master.masterBpm", 100.0);
    set ("prelisten.syncToMaster", true);
    const auto url = writeLoop ("user/Loop_120_sync.wav", 120.0, 4 * 88200);
    prepare ();
    render (prelistenBlock * 4); // the source runs while nothing is loaded
    load (url);
    ASSERT_TRUE (chain->isSyncPending ());
    EXPECT_EQ (chain->getSampleTempo (), 120.0);

    const auto out = render (prelistenBlock);
    EXPECT_FALSE (chain->isSyncPending ());
    EXPECT_NEAR (number ("prelisten.stretchFactor"), 1.2, 1.0e-9);

    // No loop in the sync list: it starts at its beginning, so one beat lands near the
    // start and the next come 0.6 s apart.
    // The stretch softens some clicks below the threshold; the others fall on the 0.6 s grid
    // counted from the sync block.
    const auto more = render (6 * 44100);
    const double period = 0.6 * 44100.0;
    const auto beats = findBeats (more.getReadPointer (0), more.getNumSamples (), 0.45f);
    ASSERT_GE (beats.size (), 5u);
    for (size_t i = 1; i < beats.size (); ++i)
    {
        const double gap = beats[i] - beats[i - 1];
        const double periods = std::round (gap / period);
        EXPECT_GE (periods, 1.0) << i;
        EXPECT_NEAR (gap, periods * period, 0.01 * period) << i;
    }
    const double phase = std::fmod (beats.front () + prelistenBlock, period);
    EXPECT_LT (juce::jmin (phase, period - phase), 0.05 * 44100.0);
    juce::ignoreUnused (out);
}

TEST_F (Prelisten, WithALoopInTheSyncListItStartsAtThatLoopsBeat)
{
    // At the sample's own tempo the stretch passes through, so positions are exact.
    set ("master.masterBpm", 120.0);
    set ("prelisten.syncToMaster", true);
    param ("loop0.fileName")
        ->getValue ()
        ->setFromString (writeLoop ("user/Loop_120_lead.wav", 120.0, 2 * 88200));
    auto* loop = engine->getLoop (0)->getControllable ();
    pumpMessagesFor (30);
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            return !loop->findParameter ("adjusting")->getValue ()->getAsBool () &&
                   !loop->findParameter ("rendering")->getValue ()->getAsBool () &&
                   engine->getSampleManager ()->getPreparationThread ().getNumQueuedJobs () == 0 &&
                   engine->loopHasSample (0);
        },
        20000));
    prepare ();
    engine->requestLoopTriggered (0, true, 1.0f);
    auto& sync = engine->getMasterChain ()->getSyncSource ();
    for (int i = 0; i < 200 && sync.getNumSyncLoops () < 1; ++i)
        render (prelistenBlock);
    ASSERT_EQ (sync.getNumSyncLoops (), 1);
    render (5 * 44100 /
            2); // 5 beats in: the follower (4 beats long) is one beat into its second round

    load (writeLoop ("user/Loop_120_follow.wav", 120.0, 88200));
    auto& lead = engine->getLoop (0)->getSampleSource ();
    const double leadBeats = (double)lead.getNextReadPosition () / 44100.0 * 120.0 / 60.0;
    ASSERT_GT (leadBeats, 4.0);
    const double expected = std::round (std::fmod (leadBeats, 4.0) / 4.0 * 88200.0);
    render (prelistenBlock);
    EXPECT_EQ (number ("prelisten.stretchFactor"), 1.0);
    EXPECT_NEAR (chain->getSource ().getNextReadPosition (), expected + prelistenBlock, 1.0);
}

TEST_F (Prelisten, WithoutAMasterTempoOrWithSyncOffTheStretchReturnsToOne)
{
    const auto url = writeLoop ("user/Loop_120_free.wav", 120.0, 88200);
    prepare ();
    set ("prelisten.syncToMaster", true);
    set ("prelisten.stretchFactor", 1.3);

    // "masterBpm" is still 0 in a new engine: the sync request plays at ratio 1.
    ASSERT_EQ (number ("master.masterBpm"), 0.0);
    load (url);
    render (prelistenBlock);
    EXPECT_EQ (number ("prelisten.stretchFactor"), 1.0);
    EXPECT_FALSE (chain->isSyncPending ());

    // Loading with sync off asks for nothing: the stretch stays as it is.
    set ("master.masterBpm", 100.0);
    set ("prelisten.syncToMaster", false);
    set ("prelisten.stretchFactor", 1.3);
    load (url);
    EXPECT_FALSE (chain->isSyncPending ());
    render (prelistenBlock);
    EXPECT_EQ (number ("prelisten.stretchFactor"), 1.3);

    // A stretch-mode change asks again; with sync off that puts the stretch back to 1.
    param ("prelisten.durmixProcMode")->getValue ()->setFromString ("Efficient");
    EXPECT_TRUE (chain->isSyncPending ());
    render (prelistenBlock);
    EXPECT_EQ (number ("prelisten.stretchFactor"), 1.0);
}

TEST_F (Prelisten, DestroyingTheEngineDuringALongDecodeStopsTheLoaderBetweenReads)
{
    // 20 s at 200 ms a read: far beyond any stop time-out, even while an instrumented engine
    // on a busy machine takes seconds to go.
    constexpr int reads = 100;
    slowLog.msPerRead = 200;
    const auto slow = file ("slow/very-long.slow");
    SlowTestFormat::write (slow, reads * PrelistenLoaderThread::framesPerRead);
    chain->loadSample (slow.getFullPathName ());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return slowLog.reads.load () >= 2; }, 10000));

    urlParameter->removeListener (&recorder, true);
    chain = nullptr;
    engine = nullptr; // waits for the loader, which leaves at its next read

    EXPECT_EQ (slowLog.readersDestroyed.load (), 1); // it ended normally, releasing its reader
    EXPECT_LT (slowLog.reads.load (), reads);
    EXPECT_TRUE (recorder.get ().isEmpty ()); // the unfinished load was never announced
}

TEST_F (Prelisten, LoadsSyncsAndModeChangesRaceFreeWithTheAudioThread)
{
    const auto a = writeLoop ("race/Loop_120_a.wav", 120.0, 22050);
    const auto b = writeLoop ("race/Loop_090_b.wav", 90.0, 30000);
    set ("master.masterBpm", 100.0);
    set ("prelisten.syncToMaster", true);
    prepare ();

    std::atomic<bool> stop{false};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> out (SonivoEngine::outputChannels, prelistenBlock);
            while (!stop.load ())
                engine->getAudioSource ()->getNextAudioBlock (
                    juce::AudioSourceChannelInfo (&out, 0, prelistenBlock));
        });
    const char* modes[] = {"Pro", "Efficient"};
    for (int i = 0; i < 12; ++i)
    {
        chain->loadSample (i % 3 == 2 ? juce::String () : (i % 2 == 0 ? a : b));
        param ("prelisten.durmixProcMode")->getValue ()->setFromString (modes[i % 2]);
        pumpMessagesFor (15);
    }
    ASSERT_TRUE (waitForLoader ());
    chain->loadSample (b);
    ASSERT_TRUE (waitForLoader ());
    pumpMessagesUntil ([&] { return !chain->isSyncPending (); }, 5000);
    stop = true;
    audio.join ();

    EXPECT_FALSE (chain->isSyncPending ());
    EXPECT_EQ (chain->getSampleTempo (), 90.0);
    EXPECT_NEAR (number ("prelisten.stretchFactor"), 0.9, 1.0e-9);
}
} // namespace sonivo::test
