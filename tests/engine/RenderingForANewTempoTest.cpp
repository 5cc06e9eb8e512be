// A host's tempo reaches the master tempo on the audio thread, and the loops' sample sources
// derive their stretch factors from it on the message thread, some time later. A rendering
// made in between (the master tempo new, the stretch factor still the old tempo's) must never
// be played for the new tempo once the loop follows it, and a note that comes before the
// rendering for the new tempo is not heard at the old one.

#include "engine/core/SonivoLoopPreRenderJob.h"
#include "tests/engine/SamplePipelineTestSupport.h"

#include <thread>
#include <vector>

namespace sonivo::test
{
// Named: the suite's files are compiled together, and others have helpers of these names.
namespace newTempo
{
constexpr int oneBar = twoBars / 2;

/** A one-bar beat of 120 bpm under the given name in the home folder, with the master's
    real-time stretching off (so that each loop renders for its tempo); its path. */
juce::String writeBarOf120 (const char* name)
{
    SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (false);
    return writeWav (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                         .getChildFile ("tempo")
                         .getChildFile (name),
                     makeBeatAudio (oneBar, 120.0))
        .getFullPathName ();
}

/** The first frames of clicks above threshold on channel 0, at least 0.2 s apart. */
std::vector<int> findClicks (const std::vector<float>& audio, float threshold)
{
    std::vector<int> clicks;
    for (int i = 0; i < (int)audio.size (); ++i)
        if (std::abs (audio[(size_t)i]) > threshold)
        {
            clicks.push_back (i);
            i += (int)(0.2 * pipelineRate);
        }
    return clicks;
}
} // namespace newTempo

TEST (RenderingForANewTempo, ARenderingMadeBeforeTheLoopFollowedTheTempoIsNotPlayedForIt)
{
    const auto url = newTempo::writeBarOf120 ("Tone_120_new.wav");
    PipelineEngine e;
    e.setTempo (120.0);
    e.setDouble (0, "pitchSemitones.xyMode", 7.0); // rendered at every tempo
    ASSERT_TRUE (e.load (0, url));
    ASSERT_EQ (e.loopParam (0, "totalLength")->getValue ()->getAsInt (), newTempo::oneBar);

    // The host's new tempo, as the processor writes it on the audio thread; the message
    // thread has not run since, so the loop's stretch factor is still 120 bpm's.
    std::thread host ([&] { e.param ("master.outputBpm")->getValue ()->setAsDouble (97.0); });
    host.join ();
    ASSERT_EQ (e.param ("master.masterBpm")->getValue ()->getAsDouble (), 97.0);
    ASSERT_DOUBLE_EQ (e.getDouble (0, "stretchFactor"), 1.0);

    // A rendering of the loop made now, as a preparation under way makes it, and handed over.
    auto& source = e.source (0);
    auto& job = source.getPreRenderJob ();
    LoadFromFileJob load (url, &e.manager (), nullptr);
    load.perform (&e.manager ());
    ASSERT_EQ (load.resultCode, 0);
    source.getPreRenderChain ().setRawSample (url, load.result);
    load.result = nullptr;
    job.perform (&e.manager ());
    ASSERT_EQ (job.resultCode, 0);
    source.jobFinished (job.result, job.resultCode);

    // The loop then follows the tempo: from here on it plays its bar at 97 bpm.
    ASSERT_TRUE (e.waitUntilSettled (0));
    EXPECT_NEAR (e.getDouble (0, "stretchFactor"), 120.0 / 97.0, 1.0e-9);
    const int expected = (int)std::lround (newTempo::oneBar * 120.0 / 97.0);
    EXPECT_NEAR (e.loopParam (0, "totalLength")->getValue ()->getAsInt (), expected, 1);
    const auto playing = source.getCurrentSample ();
    ASSERT_NE (playing, nullptr);
    EXPECT_NEAR (playing->forwardBuffer->getNumSamples (), expected, 1);
}

TEST (RenderingForANewTempo, ANoteBeforeTheRenderingForTheNewTempoIsHeardOnlyAtTheNewTempo)
{
    const auto url = newTempo::writeBarOf120 ("Beat_120_note.wav");
    // The note comes right after the host's new tempo reached the master tempo on the audio
    // thread: before the message thread has run (the loop's stretch factor still 120 bpm's),
    // or after it has (the factor new, its rendering not made yet).
    for (const bool messageThreadRan : {false, true})
    {
        SCOPED_TRACE (messageThreadRan ? "the stretch factor follows already"
                                       : "the message thread held up");
        PipelineEngine e;
        e.setTempo (120.0);
        ASSERT_TRUE (e.load (0, url)); // played as it is: the loop's own tempo
        ASSERT_EQ (e.loopParam (0, "totalLength")->getValue ()->getAsInt (), newTempo::oneBar);

        constexpr int block = 256;
        std::vector<float> heard;
        juce::AudioBuffer<float> buffer (SonivoEngine::outputChannels, block);
        const auto renderBlock = [&]
        {
            buffer.clear ();
            e.engine->getAudioSource ()->getNextAudioBlock ({&buffer, 0, block});
            for (int i = 0; i < block; ++i)
                heard.push_back (buffer.getSample (0, i));
        };
        e.engine->getAudioSource ()->prepareToPlay (block, pipelineRate);

        std::thread host ([&] { e.param ("master.outputBpm")->getValue ()->setAsDouble (100.0); });
        host.join ();
        ASSERT_EQ (e.param ("master.masterBpm")->getValue ()->getAsDouble (), 100.0);
        renderBlock (); // the loops stop at a tempo change: the block after it
        if (messageThreadRan)
        {
            pumpMessagesUntil ([&] { return e.getDouble (0, "stretchFactor") == 1.2; }, 10000);
            ASSERT_EQ (e.getDouble (0, "stretchFactor"), 1.2);
        }
        e.engine->requestLoopTriggered (0, true, 1.0f);
        heard.clear ();
        // Half a second with the message thread held up: nothing of the 120-bpm sample.
        while ((int)heard.size () < (int)(0.5 * pipelineRate))
            renderBlock ();
        float early = 0.0f;
        for (float v : heard)
            early = std::max (early, std::abs (v));
        EXPECT_LT (early, 1.0e-4f) << "the note sounded with the sample made for 120 bpm";

        // The note held while the message thread and the preparation run: once the rendering
        // for 100 bpm comes it sounds, its clicks on the beats of 100 bpm from the note on.
        const int limit = (int)(60.0 * pipelineRate);
        while ((int)heard.size () < limit &&
               newTempo::findClicks (heard, 0.4f).size () < 4)
        {
            pumpMessagesFor (5);
            renderBlock ();
        }
        const auto clicks = newTempo::findClicks (heard, 0.4f);
        ASSERT_GE (clicks.size (), 4u) << "the loop never sounded at the new tempo";
        const double beat = 0.6 * pipelineRate;
        juce::String found;
        for (int c : clicks)
            found << c << " ";
        for (int c : clicks)
        {
            // On a beat of the note's grid at 100 bpm, within 3 ms.
            const double off = std::remainder ((double)c, beat);
            EXPECT_LT (std::abs (off), 0.003 * pipelineRate) << "clicks at " << found;
        }
        e.engine->requestLoopTriggered (0, false, 1.0f);
    }
}
} // namespace sonivo::test
