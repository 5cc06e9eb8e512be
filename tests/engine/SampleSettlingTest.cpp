// The settling of a loop's preparation: changes start one preparation once they have been
// quiet for 200 ms, and it starts when the quiet ends.

#include "tests/engine/SamplePipelineTestSupport.h"

#include <utility>
#include <vector>

namespace sonivo::test
{
namespace
{
/** The wall-clock times at which the source's preparations start ("rendering" turns on). */
class StartRecorder : public tvnControllableAPI::ParameterChangeListener
{
public:
    explicit StartRecorder (SonivoSampleAudioSource& source)
        : rendering (source.getPreRenderChain ().rendering.def)
    {
        rendering->addListener (this, true);
    }
    ~StartRecorder () override { stop (); }

    void stop ()
    {
        if (std::exchange (listening, false))
            rendering->removeListener (this, true);
    }

    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& p) override
    {
        if (p->getValue ()->getAsBool ())
            starts.push_back (juce::Time::getMillisecondCounterHiRes ());
    }

    std::vector<double> starts;

private:
    tvnControllableAPI::Parameter* const rendering;
    bool listening = true;
};

class SampleSettling : public ::testing::Test
{
protected:
    PipelineEngine e;
};
} // namespace

TEST_F (SampleSettling, ABurstOfChangesStartsOnePreparationAfterItSettles)
{
    ASSERT_TRUE (e.load (3, loopFile ().getFullPathName ()));

    StartRecorder recorder (e.source (3));

    // The burst's changes come 40 ms apart, well inside the 200 ms the pipeline waits for
    // changes to settle. A loaded machine can stall the test between two of them for longer
    // than that: such a burst shows nothing of the settling, so it is made again.
    double lastChange = 0.0;
    bool burstHeld = false;
    for (int attempt = 0; attempt < 5 && !burstHeld; ++attempt)
    {
        recorder.starts.clear ();
        burstHeld = true;
        double previousStart = 0.0;
        for (double relative : {0.5, 2.0, 1.5})
        {
            const auto start = juce::Time::getMillisecondCounterHiRes ();
            if (previousStart > 0.0 && start - previousStart >= 150.0)
                burstHeld = false;
            previousStart = start;
            lastChange = juce::Time::getMillisecondCounterHiRes ();
            e.setDouble (3, "relativeBpm", relative);
            pumpMessagesFor (40);
        }
        pumpMessagesFor (600);
        ASSERT_TRUE (e.waitUntilSettled (3));
    }
    recorder.stop ();
    ASSERT_TRUE (burstHeld) << "every burst was stalled past the settling time";

    // The pipeline keeps the time it learns of a change (in setDouble or later) in whole
    // milliseconds and starts once 201 of them have passed: more than 200 ms after the moment
    // before the last change.
    ASSERT_EQ (recorder.starts.size (), 1u);
    EXPECT_GT (recorder.starts[0] - lastChange, 200.0);
    EXPECT_NEAR (e.source (3).getCurrentSample ()->forwardBuffer->getNumSamples (), twoBars / 1.5,
                 1.0);
}

TEST_F (SampleSettling, EachSettledChangeStartsItsPreparationWhenTheQuietEnds)
{
    ASSERT_TRUE (e.load (3, loopFile ().getFullPathName ()));
    StartRecorder recorder (e.source (3));

    // Each change is left alone until its preparation has handed over: one preparation each,
    // none before the 200 ms of quiet and none long after them. A start left to a periodic
    // check comes up to a period late, at a random phase of it: five changes show it. 100 ms
    // is a wait a user hardly notices and leaves a loaded machine room to deliver the change
    // and the timer's message late.
    for (double relative : {0.5, 2.0, 1.5, 2.0 / 3.0, 3.0})
    {
        SCOPED_TRACE (relative);
        recorder.starts.clear ();
        const auto changed = juce::Time::getMillisecondCounterHiRes ();
        e.setDouble (3, "relativeBpm", relative);
        ASSERT_TRUE (e.waitUntilSettled (3));
        ASSERT_EQ (recorder.starts.size (), 1u);
        const auto wait = recorder.starts[0] - changed;
        EXPECT_GT (wait, 200.0);
        EXPECT_LT (wait, 300.0);
        EXPECT_NEAR (e.source (3).getCurrentSample ()->forwardBuffer->getNumSamples (),
                     twoBars / relative, 1.0);
    }
}
} // namespace sonivo::test
