/*
 * Runs the correction from two threads at once and checks that it survives, makes progress and
 * puts out finite samples. In two tests an AudioThread renders blocks in a loop while the test
 * thread, acting as the message thread, changes parameters and pumps messages; in the third, a
 * host thread prepares and releases the chain during the switches. Results travel back through
 * atomics and are read once the other thread is joined. The edits follow a fixed pattern or seed,
 * but the interleaving of the threads differs from run to run.
 */
#include "audiokit/intonix/IntonixAudioSource.h"
#include "audiokit/intonix/MemorizingAudioChain.h"
#include "tests/audiokit/IntonixTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

using namespace tvnControllableAudio;
using namespace sonivo::test;

namespace
{
/** Runs the body on a thread of its own (the audio thread) until stopped. */
class AudioThread
{
public:
    // The thread starts inside this constructor, so whatever the body captures by reference must
    // exist before the AudioThread and outlive it.
    explicit AudioThread (std::function<void (int)> blockBody)
        : body (std::move (blockBody)),
          thread (
              [this]
              {
                  for (int block = 0; !stop.load (); ++block)
                  {
                      body (block);
                      // Counts completed blocks, so the value is a lower bound for the work done
                      // when it is read from another thread.
                      blocks.store (block + 1);
                      // Roughly paced: unpaced blocks would flood the parameter change FIFO that
                      // the message thread drains every 20 ms.
                      std::this_thread::sleep_for (std::chrono::microseconds (300));
                  }
              })
    {
    }
    ~AudioThread () { finish (); }
    // May be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing. Call it before judging what the body has collected.
    void finish ()
    {
        stop.store (true);
        if (thread.joinable ())
            thread.join ();
    }

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};

private:
    std::function<void (int)> body;
    // Declared last because members are initialised in this order: the thread reads stop, blocks
    // and body as soon as it starts.
    std::thread thread;
};

// Looks only at the first frames samples of each channel; the rest of the buffer was not rendered
// and may hold anything.
bool finite (const juce::AudioBuffer<float>& b, int frames)
{
    for (int c = 0; c < b.getNumChannels (); ++c)
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}
} // namespace

TEST (IntonixStress, RestartsOnTheAudioThreadWhileTheMessageThreadSwitchesAndEdits)
{
    for (bool realEngine : {false, true})
    {
        SCOPED_TRACE (realEngine);
        std::unique_ptr<FakeIntonixScope> fake;
        if (!realEngine)
            fake = std::make_unique<FakeIntonixScope> ();
        const unsigned seed = 23;
        std::mt19937 random (seed);

        // A sine of 330 Hz gives the real engine a pitched input to work on.
        IntonixChainFixture<MemorizingAudioChain> f (1 << 16, 330.0);
        f.chain->setMemorySize (4096);
        f.chain->setWorkerStarter (nullptr); // real worker threads
        f.memory->findParameter ("sourceLooping")->getValue ()->setAsBool (true);
        f.chain->prepareToPlay (128, 44100.0);
        f.enable ();

        std::atomic<bool> badAudio{false};
        AudioThread audio (
            [&] (int block)
            {
                juce::AudioBuffer<float> out (2, 512);
                // The periods 3, 11, 13 and 5 share no factor, so the actions meet in changing
                // combinations: block 5 arms a restart and renders 300 frames, and block 27 asks
                // for a plain and an armed restart at once.
                if (block % 3 == 0)
                {
                    f.memory->setNextReadPosition (0);
                    f.chain->requestRestart ();
                }
                if (block % 11 == 5)
                {
                    f.chain->armRestart ();
                    f.chain->requestRestart ();
                }
                if (block % 13 == 7)
                    f.chain->rewindMemory (64);
                const int frames = block % 5 == 0 ? 300 : 128;
                f.render (out, frames);
                if (!finite (out, frames))
                    badAudio = true;
            });

        const auto until = std::chrono::steady_clock::now () +
                           std::chrono::milliseconds (realEngine ? 1500 : 1000);
        int edits = 0;
        // Both conditions must be met before the loop ends, so a slow machine goes on past the
        // time limit until it has made 60 edits.
        while (std::chrono::steady_clock::now () < until || edits < 60)
        {
            const int what = (int)(random () % 4);
            // On in about two of three cases, so the correction is running for much of the test
            // and not only being switched.
            if (what == 0)
                f.param ("intonix.isEnabled")->getValue ()->setAsBool (random () % 3 != 0);
            else if (what == 1)
                f.set ("intonix.sensitivityFactor", (random () % 100) / 100.0);
            else if (what == 2)
                f.set ("intonix.rootPitch", (int)(random () % 12));
            else
                f.set ("sourceLooping", random () % 2 == 0 ? 1.0 : 0.0);
            ++edits;
            // Delivers the queued change before the next one is made.
            pumpMessagesFor (3);
        }
        audio.finish ();
        EXPECT_GT (audio.blocks.load (), 50) << "seed " << seed;
        EXPECT_GT (edits, 50);
        EXPECT_FALSE (badAudio.load ());
    }
}

TEST (IntonixStress, TheSourceSwitchesFromTheMessageThreadWhileTheAudioThreadRenders)
{
    FakeIntonixScope fake;
    juce::AudioBuffer<float> memoryBuffer (2, 1 << 15);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < memoryBuffer.getNumSamples (); ++i)
            memoryBuffer.setSample (c, i, (float)std::sin (0.01 * i));
    MemoryAudioSource::Ptr memory (new MemoryAudioSource ());
    memory->setBuffer (&memoryBuffer, false);
    memory->findParameter ("sourceLooping")->getValue ()->setAsBool (true);
    IntonixAudioSource::Ptr source (new IntonixAudioSource (true));
    AudioSourceChain::Ptr chain (
        new AudioSourceChain (new tvnControllableLib::ForwardToFirstStrategy ()));
    chain->setRootAudioSource (memory.get (), false);
    chain->appendProvider (source.get ());
    chain->prepareToPlay (128, 44100.0);

    std::atomic<bool> badAudio{false};
    AudioThread audio (
        [&] (int block)
        {
            juce::AudioBuffer<float> out (2, 512);
            // Written before each block, so a recording block is followed by one that replays.
            // Block 3 records 128 frames, and block 20 records 256, twice the prepared size.
            source->crossfadeRendering = block % 17 == 3;
            const int frames = block % 4 == 0 ? 256 : 128;
            chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, frames));
            if (!finite (out, frames))
                badAudio = true;
        });
    for (int i = 0; i < 200; ++i)
    {
        // Even steps switch on and odd ones off, while the dry/wet factor climbs from 0.0 to 0.9
        // and starts again after ten steps.
        source->findParameter ("intonix.isEnabled")->getValue ()->setAsBool (i % 2 == 0);
        source->findParameter ("intonix.dryWetFactor")->getValue ()->setAsDouble ((i % 10) / 10.0);
        pumpMessagesFor (2);
    }
    audio.finish ();
    EXPECT_GT (audio.blocks.load (), 20);
    EXPECT_FALSE (badAudio.load ());
}

TEST (IntonixStress, AHostThreadPreparesAndReleasesWhileTheMessageThreadSwitches)
{
    // A host may prepare and release on a thread of its own while the message thread delivers
    // switches of the correction: both join and start the chain's worker, and two threads
    // joining one worker ended the process.
    IntonixChainFixture<> f (1 << 16, 330.0);
    f.chain->setWorkerStarter (nullptr); // real worker threads
    f.chain->prepareToPlay (128, 44100.0);
    f.enable ();

    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    // Nothing between here and the join may leave the test early: destroying a thread that is
    // still joinable ends the process.
    std::thread host (
        [&]
        {
            for (int i = 0; !stop.load (); ++i)
            {
                f.chain->prepareToPlay (i % 2 == 0 ? 128 : 256, 44100.0);
                f.chain->releaseResources ();
                cycles.store (i + 1);
                std::this_thread::yield ();
            }
        });

    int switches = 0;
    // Goes on until both sides have done 200 rounds, so that the threads really meet, but gives up
    // waiting for a slow host after 2000 switches.
    for (; switches < 2000 && (switches < 200 || cycles.load () < 200); ++switches)
    {
        f.param ("intonix.isEnabled")->getValue ()->setAsBool (switches % 2 == 0);
        pumpMessagesFor (1);
    }
    stop.store (true);
    host.join ();
    EXPECT_GE (switches, 200);
    EXPECT_GT (cycles.load (), 0);

    // The chain still switches on and renders after the race.
    f.chain->prepareToPlay (128, 44100.0);
    // The host's last act was to release the chain, which is why it is prepared again before being
    // switched on.
    f.enable ();
    EXPECT_TRUE (f.chain->isProcessingEnabled ());
    juce::AudioBuffer<float> out (2, 128);
    f.render (out, 128);
    EXPECT_TRUE (finite (out, 128));
}
