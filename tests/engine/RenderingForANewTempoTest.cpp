// A host's tempo reaches the master tempo on the audio thread, and the loops' sample sources
// derive their stretch factors from it on the message thread, some time later. A rendering
// made in between (the master tempo new, the stretch factor still the old tempo's) must never
// be played for the new tempo once the loop follows it.

#include "engine/core/SonivoLoopPreRenderJob.h"
#include "tests/engine/SamplePipelineTestSupport.h"

#include <thread>

namespace sonivo::test
{
TEST (RenderingForANewTempo, ARenderingMadeBeforeTheLoopFollowedTheTempoIsNotPlayedForIt)
{
    SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (false);
    constexpr int oneBar = twoBars / 2;
    const auto url = writeWav (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                   .getChildFile ("tempo")
                                   .getChildFile ("Tone_120_new.wav"),
                               makeBeatAudio (oneBar, 120.0))
                         .getFullPathName ();
    PipelineEngine e;
    e.setTempo (120.0);
    e.setDouble (0, "pitchSemitones.xyMode", 7.0); // rendered at every tempo
    ASSERT_TRUE (e.load (0, url));
    ASSERT_EQ (e.loopParam (0, "totalLength")->getValue ()->getAsInt (), oneBar);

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
    const int expected = (int)std::lround (oneBar * 120.0 / 97.0);
    EXPECT_NEAR (e.loopParam (0, "totalLength")->getValue ()->getAsInt (), expected, 1);
    const auto playing = source.getCurrentSample ();
    ASSERT_NE (playing, nullptr);
    EXPECT_NEAR (playing->forwardBuffer->getNumSamples (), expected, 1);
}
} // namespace sonivo::test
