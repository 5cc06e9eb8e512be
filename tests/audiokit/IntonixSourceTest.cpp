/*
 * Follows single frames through an IntonixAudioSource that sits last in an AudioSourceChain. The
 * memory source holds a different value in each frame, so comparing the output with sampleAt shows
 * which input frame was heard, and the memory source's read position shows how far the correction
 * has read ahead. Most tests install a FakeIntonixScope first, so that the engine is one that
 * returns its input, and then build the Fixture, which creates and prepares the chain. Switches go
 * through the parameter, a short pumping of messages and then a rendered block.
 */
#include "audiokit/intonix/IntonixAudioSource.h"
#include "tests/audiokit/IntonixTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace audiokit_intonix_source_test
{
using namespace tvnControllableAudio;
using namespace sonivo::test;

namespace
{
constexpr int sourceLength = 1 << 15;

// The values are exact in a float and none is zero, so they can be compared with ASSERT_EQ and
// silence never passes for a frame: frame 0 holds 1/65536 and frame 32767 holds 0.5.
float sampleAt (int i)
{
    return (float)(i + 1) / 65536.0f;
}

/** A prelisten-like chain: a memory source (sample k holds (k + 1) / 65536) and the Intonix
    source as its last member. */
struct Fixture
{
    explicit Fixture (double rate = 44100.0)
        : buffer (2, sourceLength), memory (new MemoryAudioSource ()),
          source (new IntonixAudioSource (true)),
          chain (new AudioSourceChain (new tvnControllableLib::ForwardToFirstStrategy ()))
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < sourceLength; ++i)
                buffer.setSample (c, i, sampleAt (i));
        memory->setBuffer (&buffer, false);
        chain->setRootAudioSource (memory.get (), false);
        chain->appendProvider (source.get ());
        // Comes last, because preparing is what creates the engine for this rate; a test that
        // wants another latency, gain or creation limit must therefore set it in the log before it
        // builds the Fixture.
        chain->prepareToPlay (128, rate);
    }

    void set (const char* name, double value)
    {
        source->findParameter (name)->getValue ()->setAsDouble (value);
    }
    // Pumping lets the source hear of the new value on this thread, but a step back of the root
    // waits for the next block, so callers render once before they look at its position.
    void switchTo (bool on)
    {
        source->findParameter ("intonix.isEnabled")->getValue ()->setAsBool (on);
        pumpMessagesFor (20);
    }
    void render (juce::AudioBuffer<float>& out, int frames, int start = 0)
    {
        chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, frames));
    }
    // Compares channel 0 with consecutive source frames from first on, wrapping at the end of the
    // source as a looping root does. A failed ASSERT_EQ leaves only this helper, so the calling
    // test runs on.
    void expectStream (const juce::AudioBuffer<float>& out, int start, int frames, int first)
    {
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (out.getSample (0, start + i), sampleAt ((first + i) % sourceLength)) << i;
    }

    // Declared first and so destroyed last: the memory source is given this buffer's address and
    // must not outlive it.
    juce::AudioBuffer<float> buffer;
    MemoryAudioSource::Ptr memory;
    IntonixAudioSource::Ptr source;
    AudioSourceChain::Ptr chain;
};
} // namespace

TEST (IntonixAudioSource, StartsOnWithTheChainsParametersAndDefaults)
{
    FakeIntonixScope fake;
    Fixture f;
    const char* names[] = {
        "intonix.sensitivityFactor",  "intonix.transientFactor", "intonix.smoothingFactor",
        "intonix.pitchCorrectFactor", "intonix.rootPitch",       "intonix.pitchOffsetInSemitones",
        "intonix.isEnabled",          "intonix.dryWetFactor",    "intonix.mapPoint0"};
    auto& parameters = f.source->getParameters ();
    // Eight named parameters and twelve map points, so mapPoint0 sits at index 8 and mapPoint11 at
    // 19.
    ASSERT_EQ (parameters.size (), 20);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (parameters[i]->getName (), names[i]);
    EXPECT_EQ (parameters[19]->getName (), "intonix.mapPoint11");
    // The constructor argument sets the current value to on while the declared default stays off.
    EXPECT_TRUE (f.source->findParameter ("intonix.isEnabled")->getValue ()->getAsBool ());
    EXPECT_FALSE (f.source->findParameter ("intonix.isEnabled")->getDefaultValue ()->getAsBool ());
    EXPECT_EQ (f.source->findParameter ("intonix.sensitivityFactor")->getValue ()->toString (),
               "50%");
    EXPECT_EQ (f.source->findParameter ("intonix.mapPoint3")->getValue ()->getAsInt (), 2);
    EXPECT_TRUE (f.source->isProcessingEnabled ());
}

TEST (IntonixAudioSource, OffPassesTheInputThroughExactly)
{
    FakeIntonixScope fake;
    // Doubling makes a frame that went through the engine differ from its input, so the exact
    // comparison below proves that the engine was bypassed.
    FakeIntonixLog::get ().gain = 2.0f;
    Fixture f;
    f.switchTo (false);
    juce::AudioBuffer<float> out (2, 200);
    f.render (out, 200);
    f.expectStream (out, 0, 200, 0);
    EXPECT_EQ (f.memory->getNextReadPosition (), 200) << "no latency";
}

TEST (IntonixAudioSource, OnTheOutputKeepsStepWithTheInput)
{
    for (double dryWet : {0.0, 0.5, 1.0})
    {
        SCOPED_TRACE (dryWet);
        FakeIntonixScope fake;
        Fixture f;
        f.set ("intonix.dryWetFactor", dryWet);
        juce::AudioBuffer<float> out (2, 1000);
        for (int b = 0; b < 10; ++b)
        {
            f.render (out, 128);
            f.expectStream (out, 0, 128, 128 * b);
        }
        // The first block feeds the engine 128 + 256 frames and the nine others 128 each, 1536 in
        // all. The root thus stays 256 frames ahead of what was heard, and the dry ring holds just
        // those frames.
        EXPECT_EQ (f.memory->getNextReadPosition (), 1280 + 256);
        EXPECT_EQ (f.source->getDryFramesHeld (), 256);
        // A block above 128 frames runs in pieces, at the caller's start.
        f.render (out, 700, 50);
        f.expectStream (out, 50, 700, 1280);
    }
}

TEST (IntonixAudioSource, SwitchingOffMovesALoopingRootBackByTheDryRing)
{
    FakeIntonixScope fake;
    // Set after the scope, which restores 256, and before the Fixture, which prepares the chain.
    FakeIntonixLog::get ().latency = 300;
    Fixture f;
    f.memory->findParameter ("sourceLooping")->getValue ()->setAsBool (true);
    // One block from T - 328 leaves the root at 100 with 300 frames in the dry ring.
    f.memory->setNextReadPosition (sourceLength - 328);
    juce::AudioBuffer<float> out (2, 128);
    f.render (out, 128);
    f.expectStream (out, 0, 128, sourceLength - 328);
    ASSERT_EQ (f.memory->getNextReadPosition (), 100);
    ASSERT_EQ (f.source->getDryFramesHeld (), 300);

    f.switchTo (false);
    EXPECT_EQ (f.memory->getNextReadPosition (), 100) << "the audio thread moves the root";
    f.render (out, 128);
    // Stepping 300 frames back from 100 gives -200, which wraps to sourceLength - 200. That is the
    // frame after the last one heard, since the first block ended at sourceLength - 201.
    f.expectStream (out, 0, 128, sourceLength - 200);
    EXPECT_EQ (f.memory->getNextReadPosition (), sourceLength - 200 + 128);
    EXPECT_EQ (f.source->getDryFramesHeld (), 0);
}

TEST (IntonixAudioSource, SwitchingOffMovesAPlainRootBackWithoutGoingBelowZero)
{
    FakeIntonixScope fake;
    Fixture f;
    juce::AudioBuffer<float> out (2, 128);
    f.render (out, 128);
    // One block reads 128 + 256 = 384 frames. Switching off takes the 256 unheard ones back, so
    // the root lands on 128 and stays above zero.
    ASSERT_EQ (f.memory->getNextReadPosition (), 384);
    f.switchTo (false);
    f.render (out, 128);
    f.expectStream (out, 0, 128,
                    128); // the plain playback continues where the corrected one was heard
}

TEST (IntonixAudioSource, APreRenderIsRecordedAndReplayedFirst)
{
    FakeIntonixScope fake;
    Fixture f;
    juce::AudioBuffer<float> out (2, 512);
    for (int b = 0; b < 4; ++b)
        f.render (out, 128);
    // After four blocks 512 frames were heard and the root stands at 512 + 256 = 768.
    const auto saved = f.memory->getNextReadPosition ();

    // What a cross-fade chain does: pre-render with the flag set, then put the root back.
    f.source->crossfadeRendering = true;
    f.render (out, 100);
    f.source->crossfadeRendering = false;
    f.expectStream (out, 0, 100, 512);
    EXPECT_EQ (f.source->getFramesToReplay (), 100);
    f.memory->setNextReadPosition (saved);

    // A block larger than the recording: the recording first, then corrected frames that
    // continue the engine's stream.
    out.clear ();
    // The first 100 frames, 512 to 611, come from the recording and the other 156, 612 to 767,
    // from the engine.
    f.render (out, 256);
    f.expectStream (out, 0, 256, 512);
    EXPECT_EQ (f.source->getFramesToReplay (), 0);
    // The engine had already taken input past 768 during the pre-render, and the root was then put
    // back there. These frames come out in order only if no input reaches the engine twice.
    f.render (out, 128);
    f.expectStream (out, 0, 128, 768);
}

TEST (IntonixAudioSource, ARecordingLongerThanItsBufferIsCutNotOverrun)
{
    FakeIntonixScope fake;
    Fixture f;
    const int capacity = f.source->getBufferFrames ();
    // One prepared block of 128 plus the latency of 256.
    ASSERT_EQ (capacity, 128 + 256);
    juce::AudioBuffer<float> out (2, 1024);
    f.source->crossfadeRendering = true;
    f.render (out, 1000);
    f.source->crossfadeRendering = false;
    EXPECT_EQ (f.source->getFramesToReplay (), capacity);
    f.render (out, 200);
    f.expectStream (out, 0, 200, 0);
    f.render (out, 200);
    // The first replay used 200 of the 384 recorded frames, which leaves 184. The last 16 frames
    // of this block are not compared, because the engine itself has moved on to frame 1000.
    f.expectStream (out, 0, 184, 200);
}

TEST (IntonixAudioSource, ARefusedRateLeavesItOffAndPassingThrough)
{
    FakeIntonixScope fake;
    Fixture f (8000.0);
    EXPECT_FALSE (f.source->isProcessingEnabled ());
    EXPECT_TRUE (f.source->findParameter ("intonix.isEnabled")->getValue ()->getAsBool ());
    juce::AudioBuffer<float> out (2, 128);
    f.render (out, 128);
    f.expectStream (out, 0, 128, 0);
}

TEST (IntonixAudioSource, WithoutInputOrEngineItIsSilent)
{
    FakeIntonixScope fake;
    IntonixAudioSource::Ptr alone (new IntonixAudioSource (true));
    juce::AudioBuffer<float> out (2, 64);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.5f, 64);
    // There is no provider and no prepare call here. The buffer was filled with 0.5 so that
    // silence has to be written rather than merely left in place.
    alone->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 64));
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);

    // The probe succeeds, the engine itself cannot be made: the corrected path is silent.
    FakeIntonixLog::get ().creationsLeft = 1;
    Fixture f;
    ASSERT_TRUE (f.source->isProcessingEnabled ());
    ASSERT_EQ (f.source->getUnit ().getActiveInstance (), nullptr);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.5f, 64);
    f.render (out, 64);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
}

TEST (IntonixAudioSource, BlocksAllocateNothingWithTheRealEngine)
{
    Fixture f;
    juce::AudioBuffer<float> out (2, 512);
    // Rendered before the counter starts, so that only the blocks after the first are counted.
    f.render (out, 128);
    AllocationCounter counter;
    // Every fourth block has 300 frames, more than the 128 prepared for, so the path that splits a
    // block is counted too.
    for (int b = 0; b < 60; ++b)
        f.render (out, b % 4 == 0 ? 300 : 128);
    EXPECT_EQ (counter.count (), 0u);
}

TEST (IntonixAudioSource, SwitchingOnAgainKeepsDryAndWetAligned)
{
    FakeIntonixScope fake;
    FakeIntonixLog::get ().gain = 3.0f;
    Fixture f;
    f.set ("intonix.dryWetFactor", 0.5);
    juce::AudioBuffer<float> out (2, 128);
    for (int b = 0; b < 3; ++b)
        f.render (out, 128);
    const int position = (int)f.memory->getNextReadPosition ();
    f.source->setIntonixEnabled (true); // a fresh instance: its latency is paid again
    f.render (out, 128);
    // Half dry plus half of the tripled wet signal is 0.5x + 1.5x = 2x, but only if both carry the
    // same frame. Here position is 640, so the first sample must be 2 * 641/65536; a dry ring
    // still at frame 384 would give (192.5 + 961.5)/65536 = 1154/65536 instead of 1282/65536.
    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ (out.getSample (0, i), 2.0f * sampleAt (position + i)) << i;
}
} // namespace audiokit_intonix_source_test
