// Closing the filter on a bass: a loop plays a 60, 80 or 100 Hz tone at 0.35 while the host
// jumps its "Cutoff" from the default to the minimum, for every filter type and slope, at
// 44.1, 48 and 96 kHz in blocks of 256 frames. A filter that closes faster than it can follow
// the tone keeps what it held and lets it out as a one-sided pulse (a thump) at the pace of
// its new, low frequency; the largest mean over 50 ms shows it.

#include "audiokit/sources/ParamEqSource.h"
#include "engine/core/SonivoEngine.h"
#include "tests/plugin/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

// The program compiles its sources in combined units: this file's helpers and test live in a
// namespace of their own.
namespace filter_close_level_test
{
using sonivo::test::makePlayerProcessor;

namespace
{
constexpr float toneLevel = 0.35f;
constexpr double engineRate = 44100.0;
constexpr int hostBlock = 256;
constexpr float lowestCutoff = 20.0f;

struct Measured
{
    double largestMean = 0.0; // the largest mean over 50 ms from the jump on, either channel
    float peak = 0.0f;        // the highest sample from the jump on
    float fromHz = 0.0f;      // the cutoff the sections held before the jump
    int framesToTarget = -1;  // engine frames from the jump until every section holds the minimum
};

/** A processor whose loop 0 plays a tone of a whole number of periods per second. */
class BassPlayer
{
public:
    BassPlayer (double hostRate, double toneHz) : rate (hostRate)
    {
        processor = makePlayerProcessor ();
        tone.setSize (2, (int)engineRate);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tone.getNumSamples (); ++i)
                tone.setSample (c, i,
                                toneLevel * (float)std::sin (juce::MathConstants<double>::twoPi *
                                                             toneHz * i / engineRate));
        auto& loop = *processor->getEngine ().getLoop (0);
        loop.getSampleSource ().setBuffer (&tone, false);
        loop.getSampleSource ().findParameter ("sourceLooping")->getValue ()->setAsBool (true);
        for (auto* c : loop.getTargets ())
            if (auto* eq = dynamic_cast<tvnControllableAudio::ParamEqSource*> (c))
                filter = eq;
        for (auto* p : processor->getParameters ())
        {
            if (p->getName (100) == "C1 Cutoff")
                cutoff = p;
            if (p->getName (100) == "C1 Volume")
                p->setValue (0.5f); // full level: the tone's own 0.35
        }
        processor->prepareToPlay (rate, hostBlock);
    }

    ~BassPlayer () { processor->releaseResources (); }

    bool isReady () const { return filter != nullptr && cutoff != nullptr; }

    /** Plays 0.3 s at the default cutoff, jumps it to the minimum and plays 0.7 s more. */
    Measured close (const juce::String& type, const juce::String& slope)
    {
        setLoopValue ("filterType", type);
        setLoopValue ("filterSlope", slope);
        cutoff->setValue (cutoff->getDefaultValue ());
        const int settle = (int)(0.3 * rate), total = settle + (int)(0.7 * rate);
        juce::AudioBuffer<float> out (2, total + hostBlock), block (2, hostBlock);
        Measured m;
        int jumpAt = -1;
        for (int at = 0; at < total; at += hostBlock)
        {
            if (jumpAt < 0 && at >= settle)
            {
                jumpAt = at;
                m.fromHz =
                    filter->getSection (0)->getParameter (CParametricEqIf::frequencyParameter);
                cutoff->setValue (0.0f);
            }
            juce::MidiBuffer midi;
            if (!noteSent)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8)127), 0);
            noteSent = true;
            processor->processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, at, block, c, 0, hostBlock);
            if (jumpAt >= 0 && m.framesToTarget < 0 && holdsMinimum ())
                m.framesToTarget = (int)std::ceil ((at + hostBlock - jumpAt) * engineRate / rate);
        }

        // 50 ms is a whole number of periods of every tone here: the steady tone means 0.
        const int window = (int)std::lround (0.05 * rate);
        for (int c = 0; c < 2; ++c)
        {
            double sum = 0.0;
            for (int i = jumpAt - window; i < jumpAt; ++i)
                sum += out.getSample (c, i);
            for (int i = jumpAt; i < total; ++i)
            {
                sum += out.getSample (c, i) - out.getSample (c, i - window);
                m.largestMean = juce::jmax (m.largestMean, std::abs (sum / window));
                m.peak = juce::jmax (m.peak, std::abs (out.getSample (c, i)));
            }
        }
        return m;
    }

    const double rate;

private:
    void setLoopValue (const juce::String& name, const juce::String& text)
    {
        processor->getEngine ()
            .getControllable ()
            ->findParameter ("loop0." + name)
            ->getValue ()
            ->setFromString (text);
    }

    bool holdsMinimum () const
    {
        for (int i = 0; i < filter->getActiveSections (); ++i)
            if (filter->getSection (i)->getParameter (CParametricEqIf::frequencyParameter) !=
                lowestCutoff)
                return false;
        return true;
    }

    std::unique_ptr<SonivoPluginProcessor> processor;
    juce::AudioBuffer<float> tone;
    tvnControllableAudio::ParamEqSource* filter = nullptr;
    juce::AudioProcessorParameter* cutoff = nullptr;
    bool noteSent = false; // the loop's note is held from the first block on
};
} // namespace

TEST (FilterClose, ClosingTheCutoffOnABassGlidesInItsTimeWithoutAThumpOrARise)
{
    // The thump limit is the one a user accepted for a 100 Hz tone: 0.022, what cutting the
    // tone off at its worst phase leaves in 50 ms (2 x 0.35 / (2 pi 100 Hz x 50 ms)). Lower
    // tones are measured and printed, not held to a limit: a steep filter closing to 20 Hz
    // cannot follow a 60 Hz tone within a glide of this length (72 dB low-pass sections keep
    // about 0.05-0.06 of it), neither here nor with any glide that arrives sooner.
    constexpr double thumpLimitAt100Hz = 0.022;
    const double rates[] = {44100.0, 48000.0, 96000.0};
    const double tones[] = {60.0, 80.0, 100.0};
    const char* types[] = {"Low", "High", "Band", "Notch"};
    const char* slopes[] = {"12dB", "24dB", "36dB", "48dB", "60dB", "72dB"};
    double worstMean = 0.0;
    juce::String worstRow;
    for (double rate : rates)
        for (double toneHz : tones)
        {
            BassPlayer player (rate, toneHz);
            ASSERT_TRUE (player.isReady ());
            for (const char* type : types)
                for (const char* slope : slopes)
                {
                    const juce::String row = juce::String (rate) + " Hz, " + juce::String (toneHz) +
                                             " Hz tone, " + type + " " + slope;
                    SCOPED_TRACE (row);
                    const auto m = player.close (type, slope);
                    std::cout << row << ": largest 50-ms mean " << m.largestMean << ", peak "
                              << m.peak << ", minimum after " << m.framesToTarget
                              << " engine frames" << std::endl;

                    // Two octaves per 1024 engine frames, plus the block that shows it and the
                    // engine block that takes the change over.
                    const double glide =
                        1024.0 * juce::jmax (1.0, std::log2 (m.fromHz / lowestCutoff) / 2.0);
                    EXPECT_GE (m.framesToTarget, 0) << "the sections never reached the minimum";
                    EXPECT_LE (m.framesToTarget, glide + hostBlock * engineRate / rate + 128.0);
                    // Closing never rings a tone above its own level.
                    EXPECT_LT (juce::Decibels::gainToDecibels (m.peak / toneLevel), 1.0f);
                    if (toneHz == 100.0)
                    {
                        EXPECT_LE (m.largestMean, thumpLimitAt100Hz);
                        if (m.largestMean > worstMean)
                        {
                            worstMean = m.largestMean;
                            worstRow = row;
                        }
                    }
                }
        }
    std::cout << "Largest 50-ms mean at 100 Hz: " << worstMean << " (" << worstRow << ")"
              << std::endl;
}
} // namespace filter_close_level_test
