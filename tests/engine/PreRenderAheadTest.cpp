// A loop's rendering done by a helper of the preparation thread ahead of the job's turn: the
// turn plays it while the settings still hold, and renders again when they changed meanwhile.

#include "engine/core/SonivoLoopPreRenderJob.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/SamplePipelineTestSupport.h"

namespace sonivo::test
{
TEST (PreRenderAhead, TheTurnPlaysTheRenderingMadeAheadUnlessTheSettingsChangedMeanwhile)
{
    const auto file = writeWav (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                    .getChildFile ("ahead")
                                    .getChildFile ("Loop_120_a.wav"),
                                makeBeatAudio (44100, 120.0));
    const auto url = file.getFullPathName ();
    for (const bool changedBeforeTurn : {false, true})
    {
        SCOPED_TRACE (changedBeforeTurn ? "changed before the turn" : "unchanged");
        PipelineEngine e;
        auto& thread = e.manager ().getPreparationThread ();
        if (thread.getNumHelpers () == 0)
            GTEST_SKIP () << "a single core: the preparation thread has no helpers";
        auto& source = e.source (0);
        auto& chain = source.getPreRenderChain ();

        LoadFromFileJob load (url, &e.manager (), nullptr);
        load.perform (&e.manager ());
        ASSERT_EQ (load.resultCode, 0);
        e.setDouble (0, "stretchFactor", 1.25);

        juce::ReferenceCountedObjectPtr<HoldingJob> holder (new HoldingJob ());
        thread.addJob (holder.get (), true);
        ASSERT_TRUE (holder->started.wait (10000));
        // As a load's callback hands it over; the preparation thread is held meanwhile.
        chain.setRawSample (url, load.result);
        const int renders = SonivoLoopPreRenderJob::renderCount.load ();
        thread.addJob (&source.getPreRenderJob (), false);
        ASSERT_TRUE (pumpMessagesUntil (
            [&] { return SonivoLoopPreRenderJob::renderCount.load () == renders + 1; }, 60000));
        if (changedBeforeTurn)
            e.setDouble (0, "pitchSemitones.xyMode", 2.0);
        const auto wanted = makePreparedSampleKey (url, chain.makeCacheKey ());

        holder->released.signal ();
        ASSERT_TRUE (e.waitForQueue ());
        EXPECT_EQ (SonivoLoopPreRenderJob::renderCount.load (),
                   renders + (changedBeforeTurn ? 2 : 1));
        const auto playing = source.getCurrentSample ();
        ASSERT_NE (playing, nullptr);
        EXPECT_EQ (playing->key, wanted);
        EXPECT_EQ (playing->forwardBuffer->getNumSamples (), 55125); // 1.25 x 44100
        EXPECT_EQ (chain.getRawSample (), nullptr); // dropped once rendered, as in its turn
    }
}
} // namespace sonivo::test
