// A note starts a loop as the loop is set, whatever played before: at its steady level with
// the pitch correction on, and with every smoothed value, filter and resampler as a new loop
// would have them, so that every note of an unchanged loop sounds the same and its export
// equals what plays.

#include "tests/engine/SamplePipelineTestSupport.h"
#include "tests/support/ThreadSanitizer.h"

#include <algorithm>
#include <vector>

namespace sonivo::test
{
// Named: the test programs are built in unity files, where the helpers of other files share
// this namespace.
namespace noteStartTest
{
constexpr double hostRate = 44100.0;
constexpr int oneBar = 88200; // one bar of 4/4 at 120 bpm
constexpr int tenMs = 441;

/** Both channels of what the engine or an export gave. */
struct Take
{
    std::vector<float> left, right;
    int size () const { return (int)left.size (); }
};

/** Pulls frames from the engine's output in host blocks of the given size. */
Take play (PipelineEngine& e, int frames, int block)
{
    Take take;
    juce::AudioBuffer<float> buffer (SonivoEngine::outputChannels, block);
    while (take.size () < frames)
    {
        buffer.clear ();
        e.engine->getAudioSource ()->getNextAudioBlock ({&buffer, 0, block});
        for (int i = 0; i < block; ++i)
        {
            take.left.push_back (buffer.getSample (0, i));
            take.right.push_back (buffer.getSample (1, i));
        }
    }
    take.left.resize ((size_t)frames);
    take.right.resize ((size_t)frames);
    return take;
}

/** Plays a note of the given length (from the block after the request) and its release. */
Take playNote (PipelineEngine& e, int frames, int block)
{
    e.engine->requestLoopTriggered (0, true, 1.0f);
    auto note = play (e, frames, block);
    e.engine->requestLoopTriggered (0, false, 1.0f);
    play (e, 8192, block);
    return note;
}

Take readWav (const juce::String& path)
{
    Take take;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (juce::File (path).createInputStream ().release (), true));
    if (reader == nullptr)
        return take;
    juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, (int)reader->lengthInSamples, 0, true, true);
    for (int i = 0; i < audio.getNumSamples (); ++i)
    {
        take.left.push_back (audio.getSample (0, i));
        take.right.push_back (audio.getSample (1, i));
    }
    return take;
}

/** The largest difference of two takes over the frames both have. */
float largestDifference (const Take& a, const Take& b)
{
    float largest = 0.0f;
    for (int i = 0; i < std::min (a.size (), b.size ()); ++i)
        largest = std::max ({largest, std::abs (a.left[(size_t)i] - b.left[(size_t)i]),
                             std::abs (a.right[(size_t)i] - b.right[(size_t)i])});
    return largest;
}

double levelDb (const std::vector<float>& x, int from, int frames)
{
    double sum = 0.0;
    for (int i = from; i < from + frames; ++i)
        sum += (double)x[(size_t)i] * x[(size_t)i];
    return 10.0 * std::log10 (sum / frames + 1.0e-30);
}

juce::File exportFolder ()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                      .getChildFile ("note-start-exports");
    folder.deleteRecursively ();
    folder.createDirectory ();
    return folder;
}

TEST (LoopNoteStart, AnIntonixLoopStartsAtItsNoteAtItsSteadyLevel)
{
    // A reset correction engine took the first frames of a note for onsets: they came out
    // uncorrected and corrected at once, -3.9, +3.7, +6.2, +5.4 and +1.6 dB in the five 10-ms
    // windows after the note.
    // The sanitizer build plays one row: the others take the same threads with other numbers.
    const struct
    {
        double bpm, semitones;
        int block;
        double correctedHz;
        bool underSanitizer;
    } rows[] = {
        {120.0, 0.0, 512, 440.0, false},
        {97.0, 0.0, 512, 440.0, true},
        {120.0, 7.0, 512, 440.0 * std::pow (2.0, 7.0 / 12.0), false},
        {97.0, 7.0, 37, 440.0 * std::pow (2.0, 7.0 / 12.0), false},
    };
    for (const auto& row : rows)
    {
        if (underThreadSanitizer && !row.underSanitizer)
            continue;
        SCOPED_TRACE (juce::String (row.bpm) + " bpm, " + juce::String (row.semitones) +
                      " semitones, blocks of " + juce::String (row.block));
        PipelineEngine e;
        e.engine->getAudioSource ()->prepareToPlay (row.block, hostRate);
        e.setTempo (row.bpm);
        e.setDouble (0, "pitchSemitones.xyMode", row.semitones);
        // 452 Hz: 47 cents above A, which the correction moves to A.
        ASSERT_TRUE (e.load (0, oneBarToneLoop ("Tone_120_n", 452.0, 0.35f).getFullPathName ()));
        e.setDouble (0, "intonix.pitchCorrectFactor", 1.0);
        e.loopParam (0, "intonix.isEnabled")->getValue ()->setAsBool (true);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return e.engine->getLoop (0)->isProcessingEnabled (); }));

        for (const char* note : {"first note", "second note"})
        {
            SCOPED_TRACE (note);
            const auto take = playNote (e, 2 * (int)hostRate, row.block);
            const double steady = levelDb (take.left, (int)hostRate / 2, (int)hostRate);
            for (int w = 0; w < 5; ++w)
                EXPECT_NEAR (levelDb (take.left, w * tenMs, tenMs), steady, 1.0)
                    << "10-ms window " << w;
            EXPECT_NEAR (cents (measureFrequency (take.left.data (), (int)hostRate / 2,
                                                  (int)hostRate * 3 / 2, hostRate),
                                row.correctedHz),
                         0.0, 3.0);
        }
    }
}

TEST (LoopNoteStart, EveryNoteOfAnUnchangedLoopAndItsExportAreTheSameWhateverPlayedBefore)
{
    // A note started from the slice values, the smoothed values and the filter and resampler
    // history that the last note left: the pan of its first slice slid in over 27 ms from the
    // last note's, a filter rang on, and an export made after playing differed from one made
    // before. Without an attack nothing but the loop itself keeps the first slice's value
    // from being faded in from the last note's.
    // The sanitizer build plays one row: the others take the same threads with other numbers.
    const struct
    {
        const char* sliced;
        double values[4];
        const char* filter;
        int block, attack;
        bool oneShot;
        double begin;
        bool underSanitizer;
    } rows[] = {
        {"balance", {0.8, -0.8, 0.0, 0.0}, "Off", 512, 16, true, 0.0, false},
        {"balance", {0.8, -0.8, 0.0, 0.0}, "Off", 512, 0, true, 0.0, false},
        {"balance", {0.8, -0.8, 0.0, 0.0}, "Off", 512, 0, false, 0.25, false},
        {"filterFrequency", {0.25, 4.0, 1.0, 1.0}, "Low", 512, 16, true, 0.0, false},
        {"filterFrequency", {0.25, 4.0, 1.0, 1.0}, "Low", 512, 0, false, 0.5, false},
        {"filterQ", {4.0, 0.25, 1.0, 1.0}, "Band", 128, 16, true, 0.0, false},
        {"resamplingRatio", {2.0, 0.5, 1.0, 1.0}, "Low", 512, 16, true, 0.0, true},
        {"reverse", {1.0, 0.0, 0.0, 0.0}, "Low", 512, 16, false, 0.0, false},
        {"reverse", {0.0, 1.0, 1.0, 0.0}, "Off", 512, 16, false, 0.0, false},
    };
    const auto folder = exportFolder ();
    auto& settings = SonivoSettings::getPropertiesFile ();
    settings.setValue ("exportFolder", folder.getFullPathName ());
    for (const auto& row : rows)
    {
        if (underThreadSanitizer && !row.underSanitizer)
            continue;
        SCOPED_TRACE (juce::String (row.sliced) + " slices, filter " + row.filter + ", attack " +
                      juce::String (row.attack) + (row.oneShot ? ", one-shot" : ", looping") +
                      " from " + juce::String (row.begin));
        PipelineEngine e;
        e.engine->getAudioSource ()->prepareToPlay (row.block, hostRate);
        e.setTempo (120.0);
        const auto sample =
            oneBarToneLoop (row.oneShot ? "Tone_120_s" : "Tone_120_l", 441.0, 0.35f);
        ASSERT_TRUE (e.load (0, sample.getFullPathName ()));
        e.loopParam (0, "filterType")->getValue ()->setFromString (row.filter);
        e.loopParam (0, "envelopeAttack")->getValue ()->setAsInt (row.attack);
        e.loopParam (0, "beginLoopFraction")->getValue ()->setAsDouble (row.begin);
        // A begin off the resampling grid: the sliced value's event there is the first to fire.
        if (row.begin > 0.0)
            e.loopParam (0, "resamplingRatio.snapMode")->getValue ()->setAsInt (3);
        const juce::String sliced (row.sliced);
        e.loopParam (0, sliced + ".snapMode")->getValue ()->setAsInt (4);
        auto* slices = e.loopParam (0, sliced + ".slices");
        ASSERT_EQ (slices->getValueList ()->size (), 4);
        for (int i = 0; i < 4; ++i)
            slices->getValueList ()->getItem (i)->setAsDouble (row.values[i]);
        pumpMessagesFor (50);

        auto& loop = *e.engine->getLoop (0);
        const auto exportBefore = readWav (e.engine->renderLoopToFile (loop));
        // The loop range, from the begin to the sample's end.
        ASSERT_EQ (exportBefore.size (), juce::roundToInt ((1.0 - row.begin) * oneBar));

        // Notes that stop in different slices: just after the second slice began (with an
        // event's fade running), in the second slice of the second pass, after the bar.
        const int lengths[] = {21888, oneBar + 30000, oneBar};
        for (int length : lengths)
        {
            SCOPED_TRACE ("note of " + juce::String (length) + " frames");
            EXPECT_LE (largestDifference (playNote (e, length, row.block), exportBefore), 1.0e-6f);
        }
        pumpMessagesFor (50);
        EXPECT_LE (largestDifference (readWav (e.engine->renderLoopToFile (loop)), exportBefore),
                   1.0e-6f);
    }
    folder.deleteRecursively ();
}
} // namespace noteStartTest
} // namespace sonivo::test
