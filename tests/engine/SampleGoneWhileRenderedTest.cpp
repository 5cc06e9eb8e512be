// A loop's sample that goes away (the loop cleared, or given another sample) while the loop's
// rendering of it runs: the rendering ends without a result, and the loop never takes the
// sample back. The edit is made on the message thread while the rendering waits at a point
// of its lead-in (the sample's tail, before its first frame) or of its body, rendered in the
// job's turn or ahead of it by a helper.

#include "engine/core/SonivoLoopPreRenderJob.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/SamplePipelineTestSupport.h"

#include <mutex>
#include <thread>

namespace sonivo::test
{
namespace
{
/** Stops the rendering thread when its time comes, once only (after passing over it a given
    number of times), until resumed. */
class PauseOnceEvent : public tvnControllableAudio::AbstractAudioEvent
{
public:
    PauseOnceEvent (double time, int passesBefore)
        : AbstractAudioEvent (2), passesLeft (passesBefore)
    {
        setTime (time);
    }
    juce::String describe () override { return "pause once"; }
    bool isActive () const override { return !done.load (); }
    void perform () override
    {
        if (passesLeft-- > 0 || done.exchange (true))
            return;
        reached.signal ();
        resume.wait ();
    }

    juce::WaitableEvent reached{true}, resume{true};

private:
    std::atomic<int> passesLeft;
    std::atomic<bool> done{false};
};

/** The keys of the samples a loop took, one per hand-over, in their order. */
class SwapRecorder : public tvnControllableAPI::ParameterChangeListener
{
public:
    explicit SwapRecorder (SonivoSampleAudioSource& s) : source (s)
    {
        source.getTotalLengthParameter ()->addListener (this, true);
    }
    ~SwapRecorder () override { source.getTotalLengthParameter ()->removeListener (this, true); }

    void parameterChanged (const tvnControllableAPI::Parameter::Ptr&) override
    {
        const auto sample = source.getCurrentSample ();
        const std::lock_guard<std::mutex> guard (mutex);
        keys.add (sample != nullptr ? sample->key : juce::String ());
    }
    juce::StringArray taken () const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return keys;
    }
    void clear ()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        keys.clear ();
    }

private:
    SonivoSampleAudioSource& source;
    mutable std::mutex mutex;
    juce::StringArray keys;
};

struct GoneCase
{
    const char* name;
    bool replaced; // given another sample; otherwise cleared
    double at;     // where the rendering waits, in fractions of the sample
    bool inBody;   // there in the body, not in the lead-in, which passes it first
    bool ahead;    // rendered by a helper ahead of the job's turn
};
} // namespace

TEST (RenderingWhoseSampleGoes, EndsWithoutAResultAndTheLoopNeverTakesTheSampleBack)
{
    // At 97 bpm a half-second loop of 120 bpm is stretched by 120 / 97: its rendering's
    // lead-in of 6144 frames starts on its tail, at 0.775, and reaches 0.95 before the
    // sample's first frame. Its body is rendered in blocks of 1024 frames: 0.99 lies in the
    // last, after which the rendering has nothing left to notice the sample gone by.
    const GoneCase cases[] = {
        {"cleared in the lead-in, in its turn", false, 0.95, false, false},
        {"cleared in the body, in its turn", false, 0.5, true, false},
        {"replaced in the lead-in, in its turn", true, 0.95, false, false},
        {"replaced in the body, in its turn", true, 0.5, true, false},
        {"cleared in the body's last block, in its turn", false, 0.99, true, false},
        {"replaced in the body's last block, ahead", true, 0.99, true, true},
        {"cleared in the lead-in, ahead", false, 0.95, false, true},
        {"replaced in the body, ahead", true, 0.5, true, true},
    };
    constexpr int sampleFrames = 22050;
    constexpr double leadInStart = 0.775;
    const auto folder =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("gone");
    const auto gone =
        writeWav (folder.getChildFile ("Loop_120_gone.wav"), makeBeatAudio (sampleFrames, 120.0))
            .getFullPathName ();
    const auto other = writeWav (folder.getChildFile ("Loop_120_next.wav"),
                                 makeBeatAudio (sampleFrames, 120.0, pipelineRate, 660.0))
                           .getFullPathName ();
    const auto goneKey = makePreparedSampleKey (gone, {});
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PipelineEngine e;
        e.setTempo (97.0);
        auto& thread = e.manager ().getPreparationThread ();
        if (c.ahead && thread.getNumHelpers () == 0)
            continue; // a single core: nothing is rendered ahead
        ASSERT_TRUE (e.load (0, gone));
        auto& source = e.source (0);
        auto& chain = source.getPreRenderChain ();
        auto& job = source.getPreRenderJob ();
        SwapRecorder swaps (source);

        // A new pitch, rendered from the loaded sample as a load's callback hands it over;
        // the rendering waits at c.at.
        LoadFromFileJob load (gone, &e.manager (), nullptr);
        load.perform (&e.manager ());
        ASSERT_EQ (load.resultCode, 0);
        e.setDouble (0, "pitchSemitones.xyMode", 3.0);
        const int passesBefore = c.inBody && c.at > leadInStart ? 1 : 0;
        juce::ReferenceCountedObjectPtr<PauseOnceEvent> pause (
            new PauseOnceEvent (c.at, passesBefore));
        chain.addEvent (pause.get ());
        chain.setRawSample (gone, load.result, chain.getSampleGeneration ());
        load.result = nullptr;

        juce::ReferenceCountedObjectPtr<HoldingJob> holder;
        std::thread turn;
        if (c.ahead)
        {
            holder = new HoldingJob ();
            thread.addJob (holder.get (), true);
            ASSERT_TRUE (holder->started.wait (10000));
            thread.addJob (&job, false);
        }
        else
        {
            // The job's turn as the preparation thread takes it: run, then the callback.
            turn = std::thread (
                [&job, &manager = e.manager ()]
                {
                    job.perform (&manager);
                    job.callback->jobFinished (job.result, job.resultCode);
                });
        }
        const bool paused = pause->reached.wait (60000);
        EXPECT_TRUE (paused) << "the rendering never reached " << c.at;

        swaps.clear ();
        e.loopParam (0, "fileName")->getValue ()->setFromString (c.replaced ? other : "");
        pause->resume.signal ();
        if (turn.joinable ())
            turn.join ();
        if (holder != nullptr)
            holder->released.signal ();
        ASSERT_TRUE (e.waitUntilSettled (0));
        chain.getEventQueue ()->removeEvent (pause.get ());

        for (const auto& key : swaps.taken ())
            EXPECT_FALSE (key.startsWith (goneKey)) << "the loop took the sample back";
        const auto playing = source.getCurrentSample ();
        if (c.replaced)
        {
            ASSERT_NE (playing, nullptr);
            EXPECT_TRUE (playing->key.startsWith (makePreparedSampleKey (other, {})));
            EXPECT_EQ (e.loopParam (0, "totalLength")->getValue ()->getAsInt (),
                       (int)std::lround (sampleFrames * 120.0 / 97.0));
        }
        else
        {
            EXPECT_EQ (playing, nullptr);
            EXPECT_EQ (e.loopParam (0, "totalLength")->getValue ()->getAsInt (), 0);
        }
        EXPECT_EQ (chain.getRawSample (), nullptr); // nothing of the gone sample is kept
    }
}
} // namespace sonivo::test
