// Rendering one loop to a WAV file at the output tempo and the host's rate, and copying a
// loop's sample file as stored into the export folder.

#include "engine/core/LoopFileExport.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/engine/SamplePipelineTestSupport.h"
#include "tests/library/ArchiveWriter.h"
#include "tests/library/TestSoundbanks.h"

#include <vector>

namespace sonivo::test
{
namespace
{
// Two seconds at 44100 Hz, or one bar of four beats at 120 bpm. The expected frame counts below
// derive from it.
constexpr int renderTestFrames = 88200;

// Emptied first, so files of an earlier run can neither change the counts nor push a rendered name
// on to "(2)".
juce::File renderTestFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                      .getChildFile ("render-tests")
                      .getChildFile (name);
    folder.deleteRecursively ();
    folder.createDirectory ();
    return folder;
}

// The folder is a stored setting that outlives a test. The fixture sets it anew each time, so a
// test may point it elsewhere without putting it back. A render picks up a change made after the
// engine was built.
void setExportFolder (const juce::File& folder)
{
    auto& properties = SonivoSettings::getPropertiesFile ();
    properties.setValue ("exportFolder", folder.getFullPathName ());
    properties.saveIfNeeded ();
}

// Lists files of every kind, not only WAV files, so a leftover work file of any name shows up in
// the counts. Subfolders are not searched.
juce::Array<juce::File> wavFilesIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    files.sort ();
    return files;
}

/** Reader of a rendered file, with its audio. */
struct RenderedFile
{
    explicit RenderedFile (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes over the released stream, and the last argument has the stream deleted
        // if the file cannot be opened. In that case reader stays null and audio stays empty, so
        // tests assert on reader before they use either.
        reader.reset (wav.createReaderFor (file.createInputStream ().release (), true));
        if (reader != nullptr)
        {
            audio.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
            reader->read (&audio, 0, (int)reader->lengthInSamples, 0, true, true);
        }
    }
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> audio;
};

/** Frames at which a click starts: the first difference jumps above what the sine makes,
    each click counted once. */
std::vector<int> findRenderedClicks (const juce::AudioBuffer<float>& audio)
{
    std::vector<int> clicks;
    const auto* data = audio.getReadPointer (0);
    // Begins at frame 1 because each frame is compared with the one before it. After a hit,
    // further jumps within 8000 frames belong to the same click. Beats at 100 bpm are 26460 frames
    // apart at 44100 Hz, so that gap swallows no real click.
    for (int i = 1; i < audio.getNumSamples (); ++i)
        if (std::abs (data[i] - data[i - 1]) > 0.3f && (clicks.empty () || i - clicks.back () > 8000))
            clicks.push_back (i);
    return clicks;
}

/** An engine whose export folder is a fresh folder and whose host rate is set. */
class LoopFileRender : public ::testing::Test
{
protected:
    LoopFileRender ()
    {
        exportFolder = renderTestFolder ("export");
        setExportFolder (exportFolder);
        samples = renderTestFolder ("samples");
    }

    // A rate of 0 or below leaves the engine unprepared. Tests that need a host rate call this
    // before they render.
    void prepareHost (double rate)
    {
        if (rate > 0.0)
            e.engine->getAudioSource ()->prepareToPlay (512, rate);
    }

    // Written at pipelineRate whatever the host's rate is, so a host at 48000 Hz makes the render
    // convert the rate.
    juce::File writeSample (const juce::String& name, const juce::AudioBuffer<float>& audio,
                            int bits = 32)
    {
        return writeWavFile (samples.getChildFile (name), audio, pipelineRate, bits);
    }

    // As a member of the base class, the engine's holder outlives the members of a derived
    // fixture; see the destructor of SoundbankRender.
    PipelineEngine e;
    juce::File exportFolder, samples;
};
} // namespace

// The region is half of 88200 frames, so 44100, and the same length results when begin lies after
// end. A 48000 Hz host turns it into 48000 frames. Ratio 2 halves the length only in mode 0, to
// 22050; modes 1 and 2 keep it.
TEST_F (LoopFileRender, FrameCountFollowsRegionSpeedAndHostRate)
{
    const auto file = writeSample ("tone.wav", makeBeatAudio (renderTestFrames, 90.0));
    ASSERT_TRUE (e.load (0, file.getFullPathName ()));
    ASSERT_EQ (e.loopParam (0, "totalLength")->getValue ()->getAsInt (), renderTestFrames);

    // Mode numbers as the resampler stores them: 0 Vari-Speed, 1 Sliced, 2 Looped.
    const struct
    {
        double begin, end;
        int mode;
        double ratio, hostRate;
        int frames;
    } cases[] = {
        {0.25, 0.75, 2, 1.0, 44100.0, 44100}, {0.25, 0.75, 2, 1.0, 48000.0, 48000},
        {0.75, 0.25, 2, 1.0, 44100.0, 44100}, {0.25, 0.75, 0, 2.0, 44100.0, 22050},
        {0.25, 0.75, 1, 2.0, 44100.0, 44100}, {0.25, 0.75, 2, 2.0, 44100.0, 44100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.begin) + ".." + juce::String (c.end) + " mode " +
                      juce::String (c.mode) + " ratio " + juce::String (c.ratio) + " at " +
                      juce::String (c.hostRate));
        prepareHost (c.hostRate);
        // The same loop serves all cases, so each one sets every value again and inherits nothing
        // from the case before.
        e.setDouble (0, "beginLoopFraction", c.begin);
        e.setDouble (0, "endLoopFraction", c.end);
        e.loopParam (0, "resamplingMode")->getValue ()->setAsInt (c.mode);
        e.setDouble (0, "resamplingRatio.xyMode", c.ratio);
        pumpMessagesFor (50);

        const auto path = e.engine->renderLoopToFile (*e.engine->getLoop (0));
        ASSERT_TRUE (path.isNotEmpty ());
        // The extra parentheses matter: without them C++ reads the line as the declaration of a
        // function with a parameter named path.
        RenderedFile rendered ((juce::File (path)));
        ASSERT_NE (rendered.reader, nullptr);
        EXPECT_EQ (rendered.reader->lengthInSamples, c.frames);
        EXPECT_EQ (rendered.reader->sampleRate, c.hostRate);
        EXPECT_EQ (rendered.reader->numChannels, 2u);
        // The loop's audio, not silence.
        EXPECT_GT (rendered.audio.getMagnitude (0, 0, rendered.audio.getNumSamples ()), 0.1f);
        // A render never overwrites an earlier one but takes a numbered name, so the file is
        // removed to keep each case apart.
        juce::File (path).deleteFile ();
    }
}

TEST_F (LoopFileRender, AnExportPlaysTheLoopsPitchSliceBySlice)
{
    prepareHost (48000.0);
    juce::AudioBuffer<float> tone (2, renderTestFrames);
    for (int i = 0; i < renderTestFrames; ++i)
        for (int c = 0; c < 2; ++c)
            tone.setSample (c, i,
                            0.4f * (float)std::sin (juce::MathConstants<double>::twoPi * 441.0 * i /
                                                    pipelineRate));
    const auto file = writeSample ("Tone_120_e.wav", tone);
    e.param ("master.masterBpm")->getValue ()->setAsDouble (120.0);
    ASSERT_TRUE (e.load (0, file.getFullPathName ()));
    // The offsets add up: 7.0 - 0.5 gives 6.5 semitones in the first of two slices, and the 5.0 of
    // slice 1 makes 11.5 in the second.
    e.setDouble (0, "pitchSemitones.xyMode", 7.0);
    e.setDouble (0, "pitchSemitones.fine", -0.5);
    e.loopParam (0, "pitchSemitones.snapMode")->getValue ()->setAsInt (2);
    e.loopParam (0, "pitchSemitones.slices")->getValueList ()->getItem (1)->setAsDouble (5.0);
    e.loopParam (0, "adjusting")->getValue ()->setAsBool (true);
    ASSERT_TRUE (e.waitUntilSettled (0));

    RenderedFile rendered (juce::File (e.engine->renderLoopToFile (*e.engine->getLoop (0))));
    ASSERT_NE (rendered.reader, nullptr);
    const int frames = rendered.audio.getNumSamples ();
    ASSERT_EQ (frames, 96000); // one bar at 120 bpm and 48 kHz
    const auto* data = rendered.audio.getReadPointer (0);
    // The 441 Hz tone should sound at about 642 Hz in the first half and about 857 Hz in the
    // second. 4000 frames are left out at both ends of each half, so the windows are 4000 to 44000
    // and 52000 to 92000 and the change between slices does not disturb the measurement.
    for (const auto& [from, semitones] : {std::pair{0, 6.5}, std::pair{frames / 2, 11.5}})
        EXPECT_NEAR (cents (measureFrequency (data, from + 4000, from + frames / 2 - 4000, 48000.0),
                            441.0 * std::pow (2.0, semitones / 12.0)),
                     0.0, 3.0)
            << semitones;
}

// An unprepared host is not treated as a failure: a path comes back and the file has a valid
// header. Failed renders return an empty path and leave no file.
TEST_F (LoopFileRender, BeforeTheHostPreparedTheFileGetsNoFrames)
{
    const auto file = writeSample ("tone.wav", makeBeatAudio (renderTestFrames, 90.0));
    ASSERT_TRUE (e.load (0, file.getFullPathName ()));
    const auto path = e.engine->renderLoopToFile (*e.engine->getLoop (0));
    ASSERT_TRUE (path.isNotEmpty ());
    RenderedFile rendered ((juce::File (path)));
    ASSERT_NE (rendered.reader, nullptr); // a readable, empty file
    EXPECT_EQ (rendered.reader->lengthInSamples, 0);
    EXPECT_EQ (rendered.reader->sampleRate, 44100.0);
}

TEST_F (LoopFileRender, NamesCarryTheOutputTempoAndASecondRenderIsNumbered)
{
    prepareHost (44100.0);
    const auto file = writeSample ("Loop_120_beat.wav", makeBeatAudio (renderTestFrames, 120.0));
    e.param ("master.masterBpm")->getValue ()->setAsDouble (120.0);
    ASSERT_TRUE (e.load (0, file.getFullPathName ()));

    // The order counts: the first render takes the plain name, and the second finds it in use and
    // gets "(2)". The engine remembers the later one.
    const auto first = juce::File (e.engine->renderLoopToFile (*e.engine->getLoop (0)));
    const auto second = juce::File (e.engine->renderLoopToFile (*e.engine->getLoop (0)));
    EXPECT_EQ (first.getFileName (), "Loop_120_beat-mod@120bpm.wav");
    EXPECT_EQ (second.getFileName (), "Loop_120_beat-mod@120bpm(2).wav");
    EXPECT_EQ (e.engine->getLastRenderedFile (), second.getFullPathName ());
    EXPECT_TRUE (first.existsAsFile () && second.existsAsFile ());

    // The name keeps the last part of the path and drops only its final extension, so
    // "take.two.aiff" becomes "take.two". The tempo loses needless decimals: 120.0 is written as
    // 120, and 100 / 3 as 33.3333.
    const struct
    {
        const char* url;
        double tempo;
        const char* name;
    } names[] = {
        {"sonivo:Bank/Drums/loop_120.wav", 120.0, "loop_120-mod@120bpm.wav"},
        {"/x/y/take.two.aiff", 97.5, "take.two-mod@97.5bpm.wav"},
        {"/x/noext", 100.0 / 3.0, "noext-mod@33.3333bpm.wav"},
    };
    for (const auto& n : names)
        EXPECT_EQ (LoopFileExport::makeRenderedFileName (n.url, n.tempo), n.name) << n.url;
}

// The rendered file takes its bit depth from the sample's own file, so each case expects the depth
// it was written with.
TEST_F (LoopFileRender, AUsersTwentyFourBitFileStaysTwentyFourBit)
{
    prepareHost (44100.0);
    const struct
    {
        int bits;
    } cases[] = {{24}, {16}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        const auto file = writeSample ("depth" + juce::String (c.bits) + ".wav",
                                       makeBeatAudio (renderTestFrames, 90.0), c.bits);
        ASSERT_TRUE (e.load (0, file.getFullPathName ()));
        RenderedFile rendered (juce::File (e.engine->renderLoopToFile (*e.engine->getLoop (0))));
        ASSERT_NE (rendered.reader, nullptr);
        EXPECT_EQ ((int)rendered.reader->bitsPerSample, c.bits);
    }
}

TEST_F (LoopFileRender, FailuresLeaveNoFileAndNothingToDragOut)
{
    prepareHost (44100.0);
    const auto file = writeSample ("gone.wav", makeBeatAudio (renderTestFrames, 90.0));
    ASSERT_TRUE (e.load (0, file.getFullPathName ()));
    // A successful render first, so that the engine holds a path. The empty path expected after
    // the failure then shows that it was cleared, not merely never set.
    ASSERT_TRUE (e.engine->renderLoopToFile (*e.engine->getLoop (0)).isNotEmpty ());
    wavFilesIn (exportFolder).getFirst ().deleteFile ();

    // The prepared sample is still in memory, but the file that gives its bit depth is gone.
    ASSERT_TRUE (file.deleteFile ());
    EXPECT_EQ (e.engine->renderLoopToFile (*e.engine->getLoop (0)), juce::String ());
    EXPECT_EQ (e.engine->getLastRenderedFile (), juce::String ());
    EXPECT_TRUE (wavFilesIn (exportFolder).isEmpty ());

    // A loop whose sample never loads.
    ASSERT_TRUE (e.load (1, samples.getChildFile ("missing.wav").getFullPathName ()));
    // The load above returned true for a file that does not exist, so its result does not prove
    // that there is audio to render.
    EXPECT_EQ (e.engine->renderLoopToFile (*e.engine->getLoop (1)), juce::String ());
    EXPECT_TRUE (wavFilesIn (exportFolder).isEmpty ());

    // An export folder that cannot be created: a path below a plain file.
    const auto readable = writeSample ("kept.wav", makeBeatAudio (renderTestFrames, 90.0));
    ASSERT_TRUE (e.load (2, readable.getFullPathName ()));
    // The sample itself is readable here, which leaves the folder as the only cause of the
    // failure.
    setExportFolder (readable.getChildFile ("below-a-file"));
    EXPECT_EQ (e.engine->renderLoopToFile (*e.engine->getLoop (2)), juce::String ());
    EXPECT_EQ (e.engine->getLastRenderedFile (), juce::String ());
}

// With a master tempo of 120 and an output tempo of 90, the first two loops keep their 88200
// frames. Pitch-Speed gives 88200 * 120 / 90 = 117600.
TEST_F (LoopFileRender, LoopsWhoseLengthIgnoresTheTempoRenderWithoutWaitingForItToChange)
{
    prepareHost (44100.0);
    auto* settings = SonivoSettings::getInstance ();
    settings->enableMasterRealtimeStretching.value.set (true);
    e.param ("master.masterBpm")->getValue ()->setAsDouble (120.0);
    e.param ("master.outputBpm")->getValue ()->setAsDouble (90.0);

    // Pitch-Speed follows the tempo by resampling the unstretched sample (120 / 90).
    const struct
    {
        const char* name;
        int mode;
        juce::int64 frames;
    } cases[] = {
        {"tone.wav", 2, renderTestFrames},           // no tempo in its name
        {"Loop_120_hit_s.wav", 2, renderTestFrames}, // a one-shot
        {"Loop_120_pitch.wav", 3, 117600},           // Pitch-Speed
    };
    int loop = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeSample (c.name, makeBeatAudio (renderTestFrames, 120.0));
        // Each case uses a loop of its own, with the mode set before the sample is loaded.
        e.loopParam (loop, "resamplingMode")->getValue ()->setAsInt (c.mode);
        ASSERT_TRUE (e.load (loop, file.getFullPathName ()));
        const auto started = juce::Time::getMillisecondCounterHiRes ();
        const auto path = e.engine->renderLoopToFile (*e.engine->getLoop (loop));
        // Waiting for a change of length that never comes would take the whole time limit.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes () - started,
                   (double)SonivoEngine::renderTempoWaitLimitMs);
        RenderedFile rendered ((juce::File (path)));
        ASSERT_NE (rendered.reader, nullptr);
        EXPECT_EQ (rendered.reader->lengthInSamples, c.frames);
        ++loop;
    }
    // The settings object is shared with other tests, so the flag is switched off again.
    settings->enableMasterRealtimeStretching.value.set (false);
}

/** A library holding one soundbank with a click loop and a one-shot. */
class SoundbankRender : public LoopFileRender
{
protected:
    SoundbankRender ()
    {
        // The schema update runs inside the callback itself, so no background job has to be
        // awaited before the soundbank is added.
        library = std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job)
                                                           { job.run (nullptr); });
        juce::StringPairArray info;
        info.set ("title", "Render Grooves");
        info.set ("serial", "90070101");
        // Two bars at 120 bpm, 176400 frames. The encoded bytes are kept so that an export can be
        // compared with exactly what went into the archive.
        clickLoopBytes = toWav (makeBeatAudio (renderTestFrames * 2, 120.0));
        ArchiveTree tree;
        tree.add ("Info.plist", makeInfoPlist (info));
        tree.add ("Drums/Loop_120_clicks.wav", clickLoopBytes);
        const auto archive = renderTestFolder ("archive").getChildFile ("render.sonivo");
        tree.writeTo (archive);
        std::atomic<double> progress{0.0};
        const auto added = library->addSoundbank (archive, progress);
        EXPECT_TRUE (std::holds_alternative<juce::int64> (added));
        library->reloadSoundbankList ();
        // Replaces the engine by one that reads from this library, after the soundbank list has
        // been reloaded with the new entry. The engine gets a plain pointer, so the library has to
        // outlive it.
        e.engine = new SonivoEngine (library.get ());
    }
    // The library belongs to this class and is destroyed before e in the base class, so the engine
    // is let go here while the library still exists.
    ~SoundbankRender () override { e.engine = nullptr; }

    // Made up of the soundbank's title and the member's path in the archive; changing either one
    // above breaks the loads.
    const juce::String clickUrl{"sonivo:Render Grooves/Drums/Loop_120_clicks.wav"};
    juce::MemoryBlock clickLoopBytes;
    std::unique_ptr<SonivoLibraryDatabase> library;
};

TEST_F (SoundbankRender, AClickLoopAtAnotherTempoIsStretchedToIt)
{
    prepareHost (44100.0);
    e.param ("master.masterBpm")->getValue ()->setAsDouble (100.0);
    ASSERT_TRUE (e.load (0, clickUrl));

    const auto path = e.engine->renderLoopToFile (*e.engine->getLoop (0));
    ASSERT_TRUE (path.endsWith ("Loop_120_clicks-mod@100bpm.wav")) << path;
    RenderedFile rendered ((juce::File (path)));
    ASSERT_NE (rendered.reader, nullptr);
    EXPECT_EQ ((int)rendered.reader->bitsPerSample, 16); // a soundbank sample
    // Two bars at 100 bpm.
    EXPECT_EQ (rendered.reader->lengthInSamples, 211680);
    const auto clicks = findRenderedClicks (rendered.audio);
    // Two bars have eight beats, but a click that rises at frame 0 is not found, since the search
    // compares each frame with the one before.
    ASSERT_GE (clicks.size (), 6u);
    for (size_t i = 1; i < clicks.size (); ++i)
        EXPECT_NEAR ((clicks[i] - clicks[i - 1]) / 44100.0, 0.6, 0.005) << "click " << i;
}

// The file follows the output tempo, 176400 * 120 / 90 = 235200 frames, while the loop in the
// engine keeps its 176400 frames and the master tempo stays at 120.
TEST_F (SoundbankRender, ARenderAtANewOutputTempoLeavesThePlayingLoopAlone)
{
    prepareHost (44100.0);
    auto* settings = SonivoSettings::getInstance ();
    settings->enableMasterRealtimeStretching.value.set (true);
    e.param ("master.masterBpm")->getValue ()->setAsDouble (120.0);
    ASSERT_TRUE (e.load (0, clickUrl));
    e.param ("master.outputBpm")->getValue ()->setAsDouble (90.0);
    pumpMessagesFor (50);

    const auto path = e.engine->renderLoopToFile (*e.engine->getLoop (0));
    // Switched off before the first assertion on the result, because a failed ASSERT leaves the
    // test at once and would skip it.
    settings->enableMasterRealtimeStretching.value.set (false);
    ASSERT_TRUE (path.endsWith ("-mod@90bpm.wav")) << path;
    RenderedFile rendered ((juce::File (path)));
    ASSERT_NE (rendered.reader, nullptr);
    EXPECT_EQ (rendered.reader->lengthInSamples, 235200); // two bars at 90 bpm
    EXPECT_EQ (e.loopParam (0, "totalLength")->getValue ()->getAsInt (), 2 * renderTestFrames);
    EXPECT_EQ (e.param ("master.masterBpm")->getValue ()->getAsDouble (), 120.0);
}

TEST_F (SoundbankRender, SourceExportCopiesTheStoredBytesAndReplacesAnOldFile)
{
    ASSERT_TRUE (e.load (0, clickUrl));
    const auto target = exportFolder.getChildFile ("Loop_120_clicks.wav");
    target.replaceWithText ("an older file of that name");
    // What an export of that name killed before its end left.
    exportFolder.getChildFile ("Loop_120_clicks_temp3a9f.wav").replaceWithText ("RIFF");

    // No host is prepared: the export copies the stored file, header included, and needs no
    // rendered audio. That is why the bytes can be compared one to one.
    const auto exported =
        LoopFileExport::exportSourceSampleFile (e.source (0), library.get ());
    EXPECT_EQ (exported, target);
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_TRUE (written == clickLoopBytes);
    EXPECT_EQ (wavFilesIn (exportFolder).size (), 1); // no work file left, old or new
}

// Each refused name gives back an empty File, and kept.wav must remain the only file in the
// folder. The last name uses backslashes, which separate folders on Windows, so there it would
// lead out of the export folder.
TEST_F (SoundbankRender, SourceExportWritesNothingForABadNameOrAMissingSample)
{
    const auto kept = exportFolder.getChildFile ("kept.wav");
    kept.replaceWithText ("kept");
    const struct
    {
        const char* url;
    } cases[] = {
        {"sonivo:Render Grooves/Drums/"},       // empty name
        {"sonivo:Render Grooves/Drums/.."},     // the parent folder
        {"sonivo:Render Grooves/Drums/gone.wav"}, // no such member
        {"sonivo:Render Grooves/Drums/a\\..\\..\\x.wav"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        // Set directly on the source rather than through load, since the export takes its URL from
        // this value.
        e.source (0).fileName.value.set (c.url);
        EXPECT_EQ (LoopFileExport::exportSourceSampleFile (e.source (0), library.get ()),
                   juce::File ());
        EXPECT_EQ (wavFilesIn (exportFolder).size (), 1);
    }
    // A copy that finds no stream leaves an existing destination as it was.
    EXPECT_EQ (LoopFileExport::copySampleStreamToFile ("sonivo:Render Grooves/none.wav", kept,
                                                       library.get ()),
               juce::File ());
    // The old text survives only if the stream is found before the destination is touched.
    EXPECT_EQ (kept.loadFileAsString (), "kept");
}
} // namespace sonivo::test
