// What host automation does to a steady tone: a loop plays a 441 Hz sine at 0.35 while the
// host moves one of its parameters (cutoff or resonance of every filter type at the gentlest
// and the steepest slope, volume, pan, resampling, fine-tuning) to its minimum or maximum, in
// one jump or over a quarter of a second, at 44.1, 48 and 96 kHz in blocks of 64 to 2048
// frames. Nothing may rise more than 1 dB above the tone's level (or the level the
// automation leads to, when that is higher), no offset may be left once it has settled, and
// the blocks allocate nothing.

#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <vector>

using sonivo::test::makePlayerProcessor;

namespace
{
constexpr float toneLevel = 0.35f;

/** A processor whose loop 0 holds the tone at full volume, played in host blocks. */
class TonePlayer
{
public:
    explicit TonePlayer (double hostRate) : rate (hostRate)
    {
        processor = makePlayerProcessor ();
        // 441 Hz is 100 frames a period at the engine's 44.1 kHz: the second loops seamlessly.
        tone.setSize (2, 44100);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tone.getNumSamples (); ++i)
                tone.setSample (c, i,
                                toneLevel * (float)std::sin (juce::MathConstants<double>::twoPi * i / 100.0));
        auto& source = processor->getEngine ().getLoop (0)->getSampleSource ();
        source.setBuffer (&tone, false);
        source.findParameter ("sourceLooping")->getValue ()->setAsBool (true);
        for (auto* p : processor->getParameters ())
            hostParameters.set (p->getName (100), p);
    }

    ~TonePlayer () { processor->releaseResources (); }

    /** The loop's host parameter, by the word after its key name ("Cutoff" is "C1 Cutoff"). */
    juce::AudioProcessorParameter* host (const juce::String& word) const
    {
        return hostParameters["C1 " + word];
    }

    void setLoopValue (const juce::String& name, const juce::String& text)
    {
        processor->getEngine ().getControllable ()->findParameter ("loop0." + name)->getValue ()->setFromString (text);
    }

    /** Renders frames in host blocks; before each block, atBlock (its first frame) may move
        host parameters as a host's automation does. */
    juce::AudioBuffer<float> render (int frames, const std::function<void (int)>& atBlock = {})
    {
        juce::AudioBuffer<float> out (2, frames), block (2, blockSize);
        for (int at = 0; at < frames; at += blockSize)
        {
            const int n = juce::jmin (blockSize, frames - at);
            if (atBlock)
                atBlock (at);
            // The loop's note is held from the first block on.
            juce::MidiBuffer midi;
            if (!noteSent)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8)127), 0);
            noteSent = true;
            block.setSize (2, n, false, false, true);
            {
                sonivo::test::AllocationCounter counter;
                processor->processBlock (block, midi);
                allocations += counter.count ();
            }
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, at, block, c, 0, n);
        }
        return out;
    }

    void prepare (int block)
    {
        if (block == blockSize)
            return;
        blockSize = block;
        processor->prepareToPlay (rate, blockSize);
    }

    const double rate;
    std::size_t allocations = 0; // made inside the processor's blocks

private:
    std::unique_ptr<SonivoPluginProcessor> processor;
    juce::AudioBuffer<float> tone;
    juce::HashMap<juce::String, juce::AudioProcessorParameter*> hostParameters;
    int blockSize = 0;
    bool noteSent = false;
};

float peakOf (const juce::AudioBuffer<float>& audio, int from, int to)
{
    return juce::jmax (audio.getMagnitude (0, from, to - from), audio.getMagnitude (1, from, to - from));
}

struct Row
{
    juce::String parameter; // the host parameter's word
    bool toMaximum;
    juce::String filterType, filterSlope;
};

std::vector<Row> makeRows ()
{
    std::vector<Row> rows;
    for (const char* type : {"Low", "High", "Band", "Notch"})
        for (const char* slope : {"12dB", "72dB"})
            for (const char* parameter : {"Cutoff", "Resonance"})
                for (bool toMaximum : {false, true})
                    rows.push_back ({parameter, toMaximum, type, slope});
    for (const char* parameter : {"Volume", "Pan", "Resampling", "Finetuning"})
        for (bool toMaximum : {false, true})
            rows.push_back ({parameter, toMaximum, "Off", "24dB"});
    return rows;
}
} // namespace

TEST (HostAutomation, NoParameterTakenToItsEndsRaisesASteadyToneOrLeavesAnOffset)
{
    const auto rows = makeRows ();
    const int blocks[] = {64, 256, 1024, 2048};
    const double rates[] = {44100.0, 48000.0, 96000.0};
    // The worst rise above the level and the largest offset of the whole table, for the log.
    float worstRise = -100.0f;
    double worstOffset = 0.0;
    juce::String worstRow;
    for (int r = 0; r < 3; ++r)
    {
        TonePlayer player (rates[r]);
        const double rate = player.rate;
        const auto frames = [rate] (double seconds) { return (int)(seconds * rate); };
        for (int i = 0; i < (int)rows.size (); ++i)
            for (bool jump : {true, false})
            {
                const auto& row = rows[(size_t)i];
                // Each row meets every block size over the rates and both speeds.
                const int block = blocks[(size_t)((i + 2 * r + (jump ? 0 : 1)) % 4)];
                SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (block) + ": " +
                              row.parameter + (row.toMaximum ? " to its maximum" : " to its minimum") +
                              (jump ? " in one jump" : " over 0.25 s") + ", filter " + row.filterType +
                              " " + row.filterSlope);
                player.prepare (block);
                player.setLoopValue ("filterType", row.filterType);
                player.setLoopValue ("filterSlope", row.filterSlope);
                for (const char* word : {"Cutoff", "Resonance", "Volume", "Pan", "Resampling", "Finetuning"})
                    player.host (word)->setValue (player.host (word)->getDefaultValue ());
                player.host ("Volume")->setValue (0.5f); // full level: the tone's own 0.35

                // Settled at the defaults, then moved, then settled again.
                player.render (frames (0.3));
                auto* moved = player.host (row.parameter);
                const float from = moved->getValue (), to = row.toMaximum ? 1.0f : 0.0f;
                const int ramp = jump ? 0 : frames (0.25);
                const auto audio = player.render (frames (1.0), [&] (int at)
                {
                    const int since = at - frames (0.1);
                    if (since >= 0)
                        moved->setValue (ramp == 0 ? to : from + (to - from) * juce::jmin (1.0f, (float)since / (float)ramp));
                });
                const float before = peakOf (audio, 0, frames (0.1));
                const float after = peakOf (audio, frames (0.9), frames (1.0));
                const float during = peakOf (audio, frames (0.1), frames (1.0));
                const float level = juce::jmax (toneLevel, before, after);
                const float rise = juce::Decibels::gainToDecibels (during / level);
                if (rise > worstRise)
                {
                    worstRise = rise;
                    worstRow = juce::String (rate) + " Hz " + row.parameter + (row.toMaximum ? " up" : " down") +
                               (jump ? " jump " : " ramp ") + row.filterType + " " + row.filterSlope;
                }
                EXPECT_LT (juce::Decibels::gainToDecibels (during / level), 1.0f)
                    << "peak " << during << " against " << level;
                for (int c = 0; c < 2; ++c)
                {
                    double offset = 0.0;
                    for (int f = frames (0.6); f < frames (1.0); ++f)
                        offset += audio.getSample (c, f);
                    offset /= frames (0.4);
                    worstOffset = juce::jmax (worstOffset, std::abs (offset));
                    EXPECT_LT (std::abs (offset), 0.01) << "channel " << c;
                }
            }
        // Automation and sweeps are worked out on the audio thread without allocating.
        EXPECT_EQ (player.allocations, 0u);
    }
    std::cout << "Highest rise above the level: " << worstRise << " dB (" << worstRow
              << "); largest offset: " << worstOffset << std::endl;
}
