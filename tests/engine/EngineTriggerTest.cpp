#include "tests/engine/EngineCoreTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ThreadSanitizer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sonivo::test;

namespace
{
/** An engine stretching its mix at 100 -> 125 bpm (a read-ahead above 0), with some blocks
    rendered so that every loop has memorised frames. */
struct StretchingEngine : EngineFixture
{
    StretchingEngine ()
    {
        setBpm (100.0, 125.0);
        prepare (512);
        for (int i = 0; i < 8; ++i)
            renderMaster (512);
    }
    int readAhead () { return engine->getMasterChain ()->readAheadFrames (); }
    double gainFine (int loop)
    {
        return engine->getLoop (loop)->getGainFineParameter ()->getValue ()->getAsDouble ();
    }
};
} // namespace

TEST (EngineTrigger, OutOfRangeIndicesDoNothing)
{
    StretchingEngine f;
    for (int index : {-1, 72, 1000})
    {
        f.engine->setLoopTriggered (index, true, 0.5f);
        EXPECT_EQ (f.engine->getMasterChain ()->getCrossfadeRemaining (), 0) << index;
    }
    for (int i = 0; i < SonivoEngine::numLoops; ++i)
        EXPECT_FALSE (f.trigger (i));
}

TEST (EngineTrigger, OnRewindsOtherLoopsDiscardsOwnMemoryAndWritesVelocity)
{
    StretchingEngine f;
    const int n = f.readAhead ();
    ASSERT_GE (n, 1);
    auto* other = f.engine->getLoop (1);
    auto* triggered = f.engine->getLoop (5);
    ASSERT_GE (other->getMemorizedFrames (), n);

    // A loop holding fewer frames than the read-ahead is not rewound.
    auto* shortMemory = f.engine->getLoop (2);
    shortMemory->discardMemory (0);
    ASSERT_LT (shortMemory->getMemorizedFrames (), n);

    f.engine->setLoopTriggered (5, true, 0.6f);
    EXPECT_TRUE (f.trigger (5));
    EXPECT_NEAR (f.gainFine (5), 0.6, 1e-6);
    EXPECT_EQ (f.engine->getMasterChain ()->getCrossfadeRemaining (), 64);
    EXPECT_EQ (other->getPendingFrames (), n);
    EXPECT_EQ (shortMemory->getPendingFrames (), 0);
    EXPECT_EQ (triggered->getMemorizedFrames (), 0);
    EXPECT_EQ (triggered->getPendingFrames (), 0);

    // The same state again changes nothing: no cross-fade, no rewind, no velocity.
    f.renderMaster (512);
    ASSERT_EQ (f.engine->getMasterChain ()->getCrossfadeRemaining (), 0);
    f.engine->setLoopTriggered (5, true, 0.2f);
    EXPECT_EQ (f.engine->getMasterChain ()->getCrossfadeRemaining (), 0);
    EXPECT_EQ (other->getPendingFrames (), 0);
    EXPECT_NEAR (f.gainFine (5), 0.6, 1e-6);

    // Off: "trigger" false at once, with a cross-fade.
    f.engine->setLoopTriggered (5, false, 1.0f);
    EXPECT_FALSE (f.trigger (5));
    EXPECT_EQ (f.engine->getMasterChain ()->getCrossfadeRemaining (), 64);
}

TEST (EngineTrigger, NoReadAheadNoRewindButOwnMemoryDiscarded)
{
    EngineFixture f (false);
    f.setBpm (120.0, 120.0);
    f.prepare (512);
    for (int i = 0; i < 4; ++i)
        f.renderMaster (512);
    ASSERT_EQ (f.engine->getMasterChain ()->readAheadFrames (), 0);
    ASSERT_GT (f.engine->getLoop (3)->getMemorizedFrames (), 0);

    f.engine->setLoopTriggered (3, true, 1.0f);
    EXPECT_TRUE (f.trigger (3));
    EXPECT_EQ (f.engine->getMasterChain ()->getCrossfadeRemaining (), 0);
    EXPECT_EQ (f.engine->getLoop (3)->getMemorizedFrames (), 0);
    for (int i = 0; i < SonivoEngine::numLoops; ++i)
        EXPECT_EQ (f.engine->getLoop (i)->getPendingFrames (), 0) << i;
}

TEST (EngineTrigger, RequestsAreAppliedOnceAtTheNextBlock)
{
    StretchingEngine f;
    f.engine->requestLoopTriggered (4, true, 0.3f);
    f.engine->requestLoopTriggered (6, true, 0.9f);
    f.engine->requestLoopTriggered (-1, true, 1.0f);
    EXPECT_FALSE (f.trigger (4));
    f.renderMaster (512);
    EXPECT_TRUE (f.trigger (4));
    EXPECT_TRUE (f.trigger (6));
    EXPECT_NEAR (f.gainFine (4), 0.3, 1e-6);
    EXPECT_NEAR (f.gainFine (6), 0.9, 1e-6);

    // A trigger switched directly (a MIDI note) is not undone by the stale request.
    f.engine->setLoopTriggered (7, true, 1.0f);
    f.renderMaster (512);
    EXPECT_TRUE (f.trigger (7));
    f.renderMaster (512);
    EXPECT_EQ (f.engine->getMasterChain ()->getCrossfadeRemaining (), 0);
}

TEST (EngineTrigger, RenderingAndTriggeringDoNotAllocateOnTheAudioThread)
{
    StretchingEngine f;
    f.engine->requestLoopTriggered (1, true, 1.0f);
    f.renderMaster (512);
    // Off the message thread, as in a host: change reports then go through the lock-free queue.
    std::size_t allocations = 1;
    std::thread audio (
        [&]
        {
            AllocationCounter counter;
            f.engine->setLoopTriggered (2, true, 0.5f);
            f.renderMaster (512);
            f.engine->requestLoopTriggered (3, true, 0.7f);
            f.engine->requestLoopTriggered (2, false, 1.0f);
            f.renderMaster (256);
            f.renderMaster (16);
            f.engine->setLoopTriggered (1, false, 1.0f);
            f.renderMaster (512);
            f.engine->prepareLoopRestart (nullptr);
            f.renderMaster (64);
            allocations = counter.count ();
        });
    audio.join ();
    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (f.trigger (3));
    EXPECT_FALSE (f.trigger (2));
    EXPECT_FALSE (f.trigger (1));
}

TEST (EngineTrigger, ALoopStartsAtItsOwnLevelAndVelocityShapedOnlyByItsAttack)
{
    // The first hit of a loop kept only a part of its level: its start was faded in over the
    // chain's 128-frame event cross-fade on top of the envelope's attack, and its gain ramped
    // over 50 frames from the gain of the last note (or of a loop that never played) to the
    // new note's velocity.
    struct Case
    {
        int attack;
        float velocities[3];
        bool underSanitizer;
    };
    // The sanitizer build plays one attack: the others take the same threads with other
    // numbers.
    const Case cases[] = {{0, {1.0f, 0.25f, 0.8f}, false},
                          {16, {1.0f, 0.25f, 0.8f}, true},
                          {100, {0.5f, 1.0f, 0.5f}, false}};
    for (const auto& c : cases)
    {
        if (sonivo::test::underThreadSanitizer && !c.underSanitizer)
            continue;
        SCOPED_TRACE ("attack " + juce::String (c.attack));
        EngineFixture f (false, 0);
        juce::AudioBuffer<float> level (2, 1 << 15);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (level.getWritePointer (ch), 0.5f, 1 << 15);
        auto& source = f.engine->getLoop (0)->getSampleSource ();
        source.setBuffer (&level, false);
        source.findParameter ("sourceLooping")->getValue ()->setAsBool (true);
        f.param ("loop0.envelopeAttack")->getValue ()->setAsInt (c.attack);
        f.param ("loop0.envelopeRelease")->getValue ()->setAsInt (0);
        const auto gain = (float)f.param ("loop0.gain.xyMode")->getValue ()->getAsDouble ();
        f.prepare (512);
        auto* output = f.engine->getAudioSource ();
        for (float velocity : c.velocities)
        {
            SCOPED_TRACE ("velocity " + juce::String (velocity));
            f.engine->setLoopTriggered (0, true, velocity);
            f.out.clear ();
            output->getNextAudioBlock (juce::AudioSourceChannelInfo (&f.out, 0, 512));
            const float full = 0.5f * gain * velocity;
            for (int i = 0; i < 512; ++i)
            {
                const float ramp =
                    c.attack > 0 ? juce::jmin (1.0f, (float)i / (float)c.attack) : 1.0f;
                ASSERT_NEAR (f.out.getSample (0, i), full * ramp, 1e-4f) << "frame " << i;
            }
            f.engine->setLoopTriggered (0, false, 1.0f);
            for (int block = 0; block < 2; ++block)
                output->getNextAudioBlock (juce::AudioSourceChannelInfo (&f.out, 0, 512));
        }
    }
}
