// Where the stretch source puts the sounds of its input: a loop's offline rendering must keep
// every beat at its stretched place, the first one included.

#include "tests/audiokit/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using sonivo::test::StretchChain;

namespace
{
constexpr int clickBeat = 22050; // a beat at 120 bpm and 44.1 kHz

/** Eight clicks a beat apart, as a two-bar click loop at 120 bpm holds them. */
void fillClickBeats (juce::AudioBuffer<float>& buffer)
{
    buffer.clear();
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 32; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, k * clickBeat + i, 0.8f * (1.0f - (float) i / 32.0f));
}

struct ClickPeak
{
    int offset; // from the click's stretched place
    float level;
};

/** The largest sample within 3000 frames of each click's stretched place. */
std::vector<ClickPeak> clickPeaks (const juce::AudioBuffer<float>& out, double stretch)
{
    std::vector<ClickPeak> peaks;
    for (int k = 0; k < 8; ++k)
    {
        const int expected = (int) std::lround (k * clickBeat * stretch);
        const int from = juce::jmax (0, expected - 3000);
        const int to = juce::jmin (out.getNumSamples(), expected + 3000);
        int top = from;
        for (int i = from; i < to; ++i)
            if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, top)))
                top = i;
        peaks.push_back ({ top - expected, std::abs (out.getSample (0, top)) });
    }
    return peaks;
}
} // namespace

TEST (StretchSource, ALoopsClicksKeepTheirStretchedPlacesAndTheFirstOneSounds)
{
    // Rendered as the loop pre-render does: no looping, 1024-frame blocks at 44.1 kHz, the
    // length the stretch asks for. The second generation keeps every click near its place;
    // 79 and 121 bpm ask for hop ratios the table's hops do not give, so the vocoder takes a
    // hop that does not divide its priming half frame. The efficient engine puts silence
    // before its input then; the Pro engine, whose vocoder is fed by its band queue, drops
    // that remainder of its output at the start instead (without, its clicks came 105 and 41
    // frames late there). Of the
    // first generation only the first click is held to a place: the later ones move with
    // that generation's own smearing and slow drift (about a frame in two thousand), which is
    // another matter than a lost beat.
    const struct
    {
        const char* mode;
        int tolerance; // frames, every click; -1: the first one only
    } modes[] = { { "Pro V3", 24 }, { "Efficient V3", 8 }, { "Pro", -1 }, { "Efficient", -1 }, { "Transient", -1 } };
    for (const auto& m : modes)
        for (double bpm : { 79.0, 80.0, 100.0, 121.0, 140.0 })
        {
            SCOPED_TRACE (juce::String (m.mode) + " at " + juce::String (bpm) + " bpm");
            const double stretch = 120.0 / bpm;
            StretchChain c (false, 8 * clickBeat);
            fillClickBeats (c.buffer);
            c.memory->findParameter ("sourceLooping")->getValue()->setAsBool (false);
            c.setMode (m.mode);
            c.set ("stretchFactor", stretch);
            const int frames = (int) std::lround (stretch * 8 * clickBeat);
            juce::AudioBuffer<float> out (2, frames);
            out.clear();
            c.chain->prepareToPlay (1024, 44100.0);
            for (int start = 0; start < frames; start += 1024)
                c.chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, juce::jmin (1024, frames - start)));
            c.chain->releaseResources();

            const auto peaks = clickPeaks (out, stretch);
            juce::String found;
            for (const auto& p : peaks)
                found << p.offset << " (" << juce::String (p.level, 2) << ") ";
            const int checked = m.tolerance >= 0 ? 8 : 1;
            for (int k = 0; k < checked; ++k)
                EXPECT_LE (std::abs (peaks[(size_t) k].offset), m.tolerance >= 0 ? m.tolerance : 32) << "click " << k << ": " << found;
            float weakestLater = 1.0f;
            for (int k = 1; k < 8; ++k)
                weakestLater = std::min (weakestLater, peaks[(size_t) k].level);
            EXPECT_GT (peaks[0].level, 0.5f * weakestLater) << "the first click sounds: " << found;
        }
}
