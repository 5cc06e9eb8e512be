// A host that tells its beat position while real-time master stretching is on: the stretched
// mix keeps to that beat through tempo changes that fall inside the host's blocks (which only
// the next block's position tells) and through a jump of the host's play head, and following
// it allocates nothing on the audio thread.

#include "engine/settings/SonivoSettings.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using sonivo::test::makePlayerProcessor;
using sonivo::test::notes;
using sonivo::test::TestPlayHead;

TEST (PlayerHostBeat, TheStretchedMixKeepsToTheHostsBeatThroughChangesInsideBlocks)
{
    SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (true);
    auto processor = makePlayerProcessor ();
    auto& engine = processor->getEngine ();
    auto* controllable = engine.getControllable ();
    controllable->findParameter ("master.masterBpm")->getValue ()->setAsDouble (100.0);
    controllable->findParameter ("master.outputBpm")->getValue ()->setAsDouble (100.0);
    TestPlayHead playHead;
    playHead.playing = true;
    processor->setPlayHead (&playHead);
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor->prepareToPlay (rate, block);

    // A loop that sounds all along, so that the stretch has a mix to work on.
    juce::AudioBuffer<float> level (2, 1 << 15);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (level.getWritePointer (c), 0.25f, level.getNumSamples ());
    auto& source = engine.getLoop (0)->getSampleSource ();
    source.setBuffer (&level, false);
    source.findParameter ("sourceLooping")->getValue ()->setAsBool (true);

    // Each block's tempo at its first frame, the changes inside blocks; the beat position is
    // the tempo's exact integral. At block 70 the host's play head jumps back by eight bars.
    struct Change
    {
        int block, frame;
        double bpm;
    };
    const Change changes[] = {{10, 300, 140.0}, {30, 1, 90.0}, {50, 511, 100.0}, {60, 200, 137.0}};
    auto tempoAt = [&] (int b, int frame)
    {
        double bpm = 100.0;
        for (const auto& c : changes)
            if (b > c.block || (b == c.block && frame >= c.frame))
                bpm = c.bpm;
        return bpm;
    };
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels (), block);
    auto& master = *engine.getMasterChain ();
    // The host's beat and the mix's sounded content at the end of some blocks.
    double beat = 4.0;
    double beatAt[90] = {}, contentAt[90] = {};
    std::size_t allocations = 1;
    std::thread audio (
        [&]
        {
            sonivo::test::AllocationCounter counter;
            for (int b = 0; b < 90; ++b)
            {
                if (b == 70)
                    beat -= 32.0;
                playHead.bpm = tempoAt (b, 0);
                playHead.beat = beat;
                auto midi = b == 0 ? notes ({juce::MidiMessage::noteOn (1, 36, (juce::uint8)127)})
                                   : juce::MidiBuffer ();
                processor->processBlock (buffer, midi);
                for (int frame = 0; frame < block; ++frame)
                    beat += tempoAt (b, frame) / 60.0 / rate;
                beatAt[b] = beat;
                contentAt[b] = master.getSoundedContent ();
            }
            allocations = counter.count ();
        });
    audio.join ();
    processor->releaseResources ();
    SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (false);
    EXPECT_EQ (allocations, 0u);

    // A beat of master-tempo content per beat of the host: through the changes inside blocks
    // (each would have left the mix off by up to 240 frames), and on after the jump, which
    // moves nothing itself.
    const double perBeat = 44100.0 * 60.0 / 100.0, tolerance = 4.0;
    auto contentBetween = [&] (int from, int to) { return contentAt[to] - contentAt[from]; };
    auto beatsBetween = [&] (int from, int to) { return beatAt[to] - beatAt[from]; };
    EXPECT_NEAR (contentBetween (5, 69), beatsBetween (5, 69) * perBeat, tolerance);
    EXPECT_NEAR (contentBetween (69, 71), 2.0 * block * 44100.0 / rate * 137.0 / 100.0, tolerance);
    EXPECT_NEAR (contentBetween (71, 89), beatsBetween (71, 89) * perBeat, tolerance);
}
