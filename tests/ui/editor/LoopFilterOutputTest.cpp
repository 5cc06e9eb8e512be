#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/editor/WavelensTestSupport.h"
#include "ui/editor/LoopSoundXyEditors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace sonivo::test;

namespace
{
/** Energy of the signal between two frequencies at 44.1 kHz: Hann-windowed frames of 2048
    frames, the DFT bins inside the band summed over every whole frame. */
double bandEnergy (const std::vector<float>& signal, double lowHz, double highHz)
{
    constexpr int n = 2048;
    constexpr double rate = 44100.0;
    const int firstBin = (int)std::ceil (lowHz * n / rate), lastBin = (int)std::floor (highHz * n / rate);
    std::vector<double> frame (n);
    double energy = 0.0;
    for (size_t start = 0; start + n <= signal.size (); start += n)
    {
        for (int i = 0; i < n; ++i)
            frame[(size_t)i] = signal[start + (size_t)i]
                               * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / n));
        for (int k = firstBin; k <= lastBin; ++k)
        {
            // The bin's phasor turned by a fixed step per frame, renormalised now and then.
            const double step = juce::MathConstants<double>::twoPi * k / n;
            const double c = std::cos (step), s = std::sin (step);
            double re = 0.0, im = 0.0, pr = 1.0, pi = 0.0;
            for (int i = 0; i < n; ++i)
            {
                re += frame[(size_t)i] * pr;
                im -= frame[(size_t)i] * pi;
                const double nr = pr * c - pi * s;
                pi = pr * s + pi * c;
                pr = nr;
            }
            energy += re * re + im * im;
        }
    }
    return energy;
}

/** The edited loop (0) plays a second of generated white noise at the master tempo, rendered
    block by block through its own chain, the filter in it set through the editor's filter. */
class LoopFilterOutput : public WavelensFixture
{
protected:
    LoopFilterOutput ()
    {
        editLoopNumber (0);
        auto* root = engine->getControllable ();
        root->findParameter ("master.masterBpm")->getValue ()->setAsDouble (120.0);
        root->findParameter ("master.outputBpm")->getValue ()->setAsDouble (120.0);
        juce::Random random (20261214);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples (); ++i)
                noise.setSample (c, i, 0.5f * (random.nextFloat () * 2.0f - 1.0f));
        loop ().getSampleSource ().setBuffer (&noise, false);
        loop ().prepareToPlay (block, 44100.0);
        for (auto [name, value] : {std::pair<const char*, int>{"gainRamp", 0}, {"crossfadeBufferSize", 0},
                                   {"envelopeAttack", 0}})
            param (0, name)->getValue ()->setAsInt (value);
        param (0, "gain.xyMode")->getValue ()->setAsDouble (1.0);
        param (0, "trigger")->getValue ()->setAsBool (true);
    }
    ~LoopFilterOutput () override { loop ().releaseResources (); }

    SonivoLoop& loop () { return *engine->getLoop (0); }

    /** Renders frames of the loop's left channel after a warm-up that lets the filter's
        settings glide into place. */
    std::vector<float> render (int frames)
    {
        juce::AudioBuffer<float> out (2, block);
        std::vector<float> left;
        for (int done = -8192; done < frames; done += block)
        {
            out.clear ();
            loop ().getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, block));
            if (done >= 0)
                for (int i = 0; i < block; ++i)
                    left.push_back (out.getSample (0, i));
        }
        return left;
    }

    XyModeEditorCutoffResonance& filterEditor ()
    {
        for (auto* e : editor->xyEditors)
            if (auto* found = dynamic_cast<XyModeEditorCutoffResonance*> (e))
            {
                // Painting lays the pad out.
                juce::Image image (juce::Image::ARGB, found->getWidth (), found->getHeight (), true);
                juce::Graphics g (image);
                found->paint (g);
                return *found;
            }
        throw std::runtime_error ("no filter editor");
    }

    static void choose (juce::ComboBox& box, const juce::String& item)
    {
        for (int i = 0; i < box.getNumItems (); ++i)
            if (box.getItemText (i) == item)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
        ASSERT_EQ (box.getText (), item);
    }

    static constexpr int block = 256;
    juce::AudioBuffer<float> noise{2, 44100};
};

TEST_F (LoopFilterOutput, ALowPassAt200HzSetOnThePadLowersTheHighBandOfTheLoopsOutput)
{
    auto& e = filterEditor ();
    ASSERT_FALSE (e.getPadBounds ().isEmpty ());
    const auto open = render (16384);
    const double openHigh = bandEnergy (open, 2000.0, 16000.0), openLow = bandEnergy (open, 20.0, 120.0);
    ASSERT_GT (openHigh, 0.0);
    ASSERT_GT (openLow, 0.0);

    choose (e.getTypeBox (), "Low");
    choose (e.getSlopeBox (), "24dB");
    // Cutoff 200 Hz: the pad column where the cutoff's normaliser puts it; resonance at 0.7.
    const auto& cutoff = e.getXAxis ();
    const auto& q = e.getYAxis ();
    const float nx = cutoff.normalizer->normalise (200.0, cutoff.minimum, cutoff.maximum);
    const float ny = q.normalizer->normalise (0.7, q.minimum, q.maximum);
    const auto pad = e.getPadBounds ();
    const juce::Point<float> from = pad.getCentre ();
    const juce::Point<float> to (pad.getX () + nx * pad.getWidth (), pad.getBottom () - ny * pad.getHeight ());
    editorDrag (e, from, {to});
    ASSERT_EQ (text (0, "filterType"), "Low");
    // The pad maps whole pixels: within a pixel's share of the range.
    ASSERT_NEAR (number (0, "filterFrequency.xyMode"), 200.0, 0.04 * 200.0);

    const auto low = render (16384);
    const double lowHigh = bandEnergy (low, 2000.0, 16000.0), lowLow = bandEnergy (low, 20.0, 120.0);
    // 24 dB per octave from 200 Hz: more than 40 dB down from 2 kHz up, the bass passes.
    EXPECT_LT (lowHigh, 1.0e-4 * openHigh) << lowHigh << " against " << openHigh;
    EXPECT_GT (lowLow, 0.3 * openLow) << lowLow << " against " << openLow;

    // Back to "Off": the high band returns.
    choose (e.getTypeBox (), "Off");
    const auto off = render (16384);
    EXPECT_GT (bandEnergy (off, 2000.0, 16000.0), 0.5 * openHigh);
}
} // namespace
