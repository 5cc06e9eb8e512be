// The resampler reads its input a few frames ahead. When the input is moved elsewhere (a
// slice restart, a reversed slice, a loop end), what it read ahead (the material past the
// place the loop left) is not played; when a cross-fade renders through it what the chain
// would play, the next block still plays what it would have played.

#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "audiokit/sources/SliceAwareResampler.h"
#include "tests/audiokit/AudioKitTestSupport.h"

#include <gtest/gtest.h>

using namespace tvnControllableAudio;

namespace
{
/** A memory source of 1000 frames, 0.25 before frame 500 and 0.75 from it (the next slice,
    louder), behind a slice-aware resampler at a ratio, in the mode that schedules no repeat
    (Vari-Speed): the tests move the source themselves. */
struct JumpChain
{
    static constexpr int length = 1000, border = 500;
    static constexpr float inside = 0.25f, outside = 0.75f;

    explicit JumpChain (double ratio)
        : samples (2, length), memory (new MemoryAudioSource()),
          chain (new AudioSourceChain (sonivo::test::makeStrategy()))
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                samples.setSample (c, i, i < border ? inside : outside);
        memory->setBuffer (&samples, false);
        chain->setRootAudioSource (memory.get(), false);
        resampler = new SliceAwareResampler (memory->findParameter ("nextReadPosition"),
                                             memory->findParameter ("totalLength"));
        chain->appendProvider (resampler.get());
        chain->getAudioSource()->prepareToPlay (128, 44100.0);
        resampler->findParameter ("resamplingMode")->getValue()->setAsInt (0);
        resampler->findParameter ("resamplingRatio")->getValue()->setAsDouble (ratio);
    }
    ~JumpChain() { memory->setBuffer (nullptr, false); }

    juce::AudioBuffer<float> render (int frames)
    {
        juce::AudioBuffer<float> out (2, frames);
        out.clear();
        chain->getAudioSource()->getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        return out;
    }

    /** Renders frames as a cross-fade does what the chain would play: every member's state
        saved before and restored after. */
    void renderAside (int frames)
    {
        for (CrossfadeableSource* member : {(CrossfadeableSource*) memory.get(),
                                            (CrossfadeableSource*) resampler.get()})
        {
            member->crossfadeRendering = true;
            member->saveState();
        }
        render (frames);
        for (CrossfadeableSource* member : {(CrossfadeableSource*) memory.get(),
                                            (CrossfadeableSource*) resampler.get()})
        {
            member->crossfadeRendering = false;
            member->restoreState();
        }
    }

    juce::AudioBuffer<float> samples;
    MemoryAudioSource::Ptr memory;
    AudioSourceChain::Ptr chain;
    SliceAwareResampler::Ptr resampler;
};
} // namespace

TEST (ResamplerJump, AfterAJumpTheNextFramePlaysTheNewPlaceAndNothingReadAhead)
{
    for (const double ratio : { 2.0, 1.5, 0.5, 0.75 })
    {
        SCOPED_TRACE (ratio);
        JumpChain f (ratio);
        // Played from frame 300 up to frame 498, 2 frames before the border: what it read
        // ahead lies past the border.
        f.memory->setNextReadPosition (300);
        const auto before = f.render (juce::roundToInt (198 / ratio));
        ASSERT_GT (f.memory->getNextReadPosition(), JumpChain::border);
        ASSERT_NEAR (before.getSample (0, before.getNumSamples() - 1), JumpChain::inside, 1.0e-5f);

        // A restart far from there, inside the quiet part: only its material plays.
        f.resampler->restartAt (0.1);
        const auto after = f.render (32);
        for (int i = 0; i < 32; ++i)
            ASSERT_NEAR (after.getSample (0, i), JumpChain::inside, 1.0e-5f) << i;
    }
}

TEST (ResamplerJump, AMoveOntoTheFramesReadAheadChangesNothing)
{
    // The source moved a frame back, onto a frame already read (a restart at the place it
    // plays anyway): the audio runs on exactly as without the move.
    for (const double ratio : { 2.0, 0.5 })
    {
        SCOPED_TRACE (ratio);
        JumpChain moved (ratio), plain (ratio);
        for (auto* f : { &moved, &plain })
        {
            f->memory->setNextReadPosition (100);
            f->render (37);
        }
        moved.memory->setNextReadPosition (moved.memory->getNextReadPosition() - 1);
        const auto a = moved.render (64), b = plain.render (64);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
        EXPECT_EQ (moved.memory->getNextReadPosition(), plain.memory->getNextReadPosition());
    }
}

TEST (ResamplerJump, ACrossfadesRenderingLeavesNoTraceInTheNextBlock)
{
    // A sine, so that every frame differs: the blocks after the rendering aside are those of
    // a chain that never rendered it.
    for (const double ratio : { 2.0, 0.5, 1.5 })
    {
        SCOPED_TRACE (ratio);
        JumpChain aside (ratio), plain (ratio);
        for (auto* f : { &aside, &plain })
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < JumpChain::length; ++i)
                    f->samples.setSample (c, i, std::sin (0.05f * (float) i));
            f->render (50);
        }
        aside.renderAside (128);
        const auto a = aside.render (100), b = plain.render (100);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
    }
}

TEST (ResamplerJump, BackAtRatioOneTheInputRunsOnFromTheFramePlayedLast)
{
    // A ramp, so that each frame tells where it comes from: after the ratio goes back to 1,
    // the input passes straight through from the frame the resampling played last (the frames
    // it read ahead are not skipped).
    for (const double ratio : { 2.0, 0.5 })
    {
        SCOPED_TRACE (ratio);
        JumpChain f (ratio);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < JumpChain::length; ++i)
                f.samples.setSample (c, i, (float) i / JumpChain::length);
        f.memory->setNextReadPosition (100);
        const auto before = f.render (64);
        f.resampler->findParameter ("resamplingRatio")->getValue()->setAsDouble (1.0);
        const auto after = f.render (64);
        const float last = before.getSample (0, 63) * JumpChain::length;
        const float first = after.getSample (0, 0) * JumpChain::length;
        // The frame after the last one played, at the ratio's step (the filter's delay aside).
        EXPECT_GE (first, last - 0.5f);
        EXPECT_LE (first, last + (float) ratio + 1.0f);
        for (int i = 1; i < 64; ++i)
            ASSERT_NEAR (after.getSample (0, i) - after.getSample (0, i - 1), 1.0f / JumpChain::length, 1.0e-6f) << i;
    }
}
