// A loop's pitch and formant edits in what its preparation renders: the fine pitch alone,
// per-slice pitch changing where each slice of the sample begins (at the sample's own tempo
// and stretched to another), the formant factor moving a vowel-like tone's spectral envelope
// while its pitch stays, and a playing loop taking a new pitch without allocating on the
// audio thread.

#include "engine/core/SonivoLoopPreRenderChain.h"
#include "engine/core/SonivoLoopPreRenderJob.h"
#include "tests/engine/SamplePipelineTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <complex>
#include <thread>
#include <utility>

namespace sonivo::test
{
namespace
{
constexpr int oneBar = 88200; // one bar of 4/4 at 120 bpm
constexpr double toneHz = 441.0;

/** A one-bar loop at 120 bpm of a steady sine (a whole number of periods, so it loops
    without a seam). */
juce::File toneLoop ()
{
    return oneBarToneLoop ("Tone_120_p", toneHz, 0.4f);
}

constexpr double vowelF0 = 100.0;
constexpr double vowelFormant = 800.0;

/** A one-bar loop at 120 bpm of a vowel-like tone: the harmonics of 100 Hz up to 10 kHz
    under one smooth resonance at 800 Hz (a bell over the logarithm of the frequency), with
    fixed scattered phases. */
juce::File vowelLoop ()
{
    const auto file = pipelineFolder ().getChildFile ("Vowel_120_f.wav");
    if (!file.existsAsFile ())
    {
        juce::AudioBuffer<float> audio (2, oneBar);
        audio.clear ();
        juce::Random random (87);
        for (int n = 1; n * vowelF0 < 10000.0; ++n)
        {
            const double f = n * vowelF0;
            const double spread = std::log (f / vowelFormant) / 0.4;
            const float level = 0.12f * (float)(std::exp (-0.5 * spread * spread) + 0.01);
            const double phase = random.nextDouble () * juce::MathConstants<double>::twoPi;
            auto* data = audio.getWritePointer (0);
            for (int i = 0; i < oneBar; ++i)
                data[i] +=
                    level * (float)std::sin (
                                juce::MathConstants<double>::twoPi * f * i / pipelineRate + phase);
        }
        audio.copyFrom (1, 0, audio, 0, 0, oneBar);
        writeWav (file, audio);
    }
    return file;
}

/** The Hann-windowed spectrum of frames [from, from + n) at the frequency hz, its phase
    counted from frame 0. */
std::complex<double> spectrumAt (const float* data, int from, int n, double hz)
{
    // Both oscillators turn by a fixed step per frame instead of a sine per frame.
    const double w = juce::MathConstants<double>::twoPi * hz / pipelineRate;
    const auto step = std::polar (1.0, -w);
    const auto windowStep = std::polar (1.0, juce::MathConstants<double>::twoPi / n);
    auto turn = std::polar (1.0, -w * from);
    std::complex<double> windowTurn (1.0, 0.0), sum;
    for (int i = 0; i < n; ++i)
    {
        sum += (double)data[from + i] * (0.5 - 0.5 * windowTurn.real ()) * turn;
        turn *= step;
        windowTurn *= windowStep;
    }
    return sum;
}

/** Where the spectral envelope of a harmonic tone of fundamental f0 peaks, over frames
    [from, from + n): the centre of the harmonics' power on a logarithmic frequency axis
    (each harmonic weighted by its power and by its share of that axis, 1 / n). */
double envelopePeak (const float* data, int from, int n, double f0)
{
    double weighted = 0.0, total = 0.0;
    for (int k = 1; k * f0 < 8000.0; ++k)
    {
        const double power = std::norm (spectrumAt (data, from, n, k * f0)) / k;
        weighted += power * std::log (k * f0);
        total += power;
    }
    return std::exp (weighted / total);
}

/** The frequency of the partial near hz, from the phase it advances between two windows
    1000 frames apart (it must lie within 22 Hz of hz). */
double partialFrequency (const float* data, int from, int n, double hz)
{
    constexpr int apart = 1000;
    const auto a = spectrumAt (data, from, n, hz), b = spectrumAt (data, from + apart, n, hz);
    // spectrumAt keeps absolute time in its phase: what is left is the offset from hz.
    const double turn = std::arg (b / a) / juce::MathConstants<double>::twoPi;
    return hz + turn * pipelineRate / apart;
}

/** The fundamental of a harmonic tone near f0, measured on its strongest harmonic. */
double fundamental (const float* data, int from, int n, double f0)
{
    int strongest = 1;
    double best = 0.0;
    for (int k = 1; k * f0 < 4000.0; ++k)
        if (const double power = std::norm (spectrumAt (data, from, n, k * f0)); power > best)
        {
            best = power;
            strongest = k;
        }
    return partialFrequency (data, from, n, strongest * f0) / strongest;
}

/** Writes a value into a parameter when its time comes, the first time only. */
class ChangeOnceEvent : public tvnControllableAudio::AbstractAudioEvent
{
public:
    ChangeOnceEvent (double time, tvnControllableAPI::Parameter* p, double v)
        : AbstractAudioEvent (2), parameter (p), value (v)
    {
        setTime (time);
    }
    juce::String describe () override { return "change once"; }
    bool isActive () const override { return !done.load (); }
    void perform () override
    {
        if (!done.exchange (true))
            parameter->getValue ()->setAsDouble (value);
    }

private:
    tvnControllableAPI::Parameter::Ptr parameter;
    const double value;
    std::atomic<bool> done{false};
};

class LoopPitchFormant : public ::testing::Test
{
protected:
    void setTempo (double bpm)
    {
        e.param ("master.outputBpm")->getValue ()->setAsDouble (bpm);
        e.param ("master.masterBpm")->getValue ()->setAsDouble (bpm);
    }
    /** Sets the loop's value and waits until the rendering it asks for plays. */
    void change (const juce::String& name, double value)
    {
        e.setDouble (0, name, value);
        ASSERT_TRUE (e.waitUntilSettled (0)) << name;
    }
    /** Marks the loop adjusting, as the views do after a slice edit, and waits for the
        rendering. */
    void renderAgain ()
    {
        e.loopParam (0, "adjusting")->getValue ()->setAsBool (true);
        ASSERT_TRUE (e.waitUntilSettled (0));
    }
    void setSlices (const juce::String& target, std::initializer_list<double> values)
    {
        e.loopParam (0, target + ".snapMode")->getValue ()->setAsInt ((int)values.size ());
        auto* slices = e.loopParam (0, target + ".slices");
        auto* list = slices->getValueList ();
        ASSERT_EQ (list->size (), (int)values.size ());
        int i = 0;
        for (double v : values)
            list->getItem (i++)->setAsDouble (v);
        slices->notifyListeners (false);
    }
    const juce::AudioBuffer<float>& playing ()
    {
        current = e.source (0).getCurrentSample ();
        EXPECT_NE (current, nullptr);
        return current != nullptr ? *current->forwardBuffer : empty;
    }

    PipelineEngine e;
    PreparedSample::Ptr current;
    juce::AudioBuffer<float> empty;
};
} // namespace

TEST_F (LoopPitchFormant, EveryPitchChangeIsRenderedTheFineOneAloneIncluded)
{
    setTempo (100.0); // stretched by 1.2, as a loop at another tempo is
    ASSERT_TRUE (e.load (0, toneLoop ().getFullPathName ()));
    // Each step changes one value; the pitch is the sum of all.
    const struct
    {
        const char* name;
        double value, semitones;
    } steps[] = {
        {"pitchSemitones.fine", 0.5, 0.5},   {"pitchSemitones.xyMode", 7.0, 7.5},
        {"pitchSemitones.fine", -0.5, 6.5},  {"pitchSemitones.xyMode", -12.0, -12.5},
        {"pitchSemitones.fine", 0.0, -12.0},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.name) + " " + juce::String (step.value));
        change (step.name, step.value);
        const auto& audio = playing ();
        ASSERT_EQ (audio.getNumSamples (), (int)std::lround (1.2 * oneBar));
        const double expected = toneHz * std::pow (2.0, step.semitones / 12.0);
        EXPECT_NEAR (cents (measureFrequency (audio.getReadPointer (0), 4000, 100000), expected),
                     0.0, 3.0);
    }
}

TEST_F (LoopPitchFormant, PitchSlicesTakeEffectWhereEachSliceOfTheSampleBegins)
{
    const double sliceSemitones[] = {0.0, 7.0, -5.0, 12.0};
    for (const double tempo : {120.0, 100.0})
    {
        SCOPED_TRACE (tempo);
        setTempo (tempo);
        ASSERT_TRUE (e.load (0, toneLoop ().getFullPathName ()));
        setSlices ("pitchSemitones", {0.0, 7.0, -5.0, 12.0});
        e.setDouble (0, "pitchSemitones.xyMode", 1.0); // the base adds to every slice
        renderAgain ();

        const auto& audio = playing ();
        const int length = audio.getNumSamples ();
        ASSERT_EQ (length, (int)std::lround (120.0 / tempo * oneBar));
        const auto* data = audio.getReadPointer (0);
        const int quarter = length / 4;
        // Either side of each boundary, from 12 ms off it: the slice before and the slice
        // after, each at its own pitch.
        for (int s = 0; s < 4; ++s)
        {
            SCOPED_TRACE ("slice " + juce::String (s));
            const double expected = toneHz * std::pow (2.0, (sliceSemitones[s] + 1.0) / 12.0);
            const int begin = s * quarter;
            // The last slice runs up to the blend that joins the rendering's end to its start.
            const int end = s < 3 ? begin + quarter : length - SonivoLoopPreRenderJob::seamFrames;
            EXPECT_NEAR (cents (measureFrequency (data, begin + 530, begin + 4000), expected), 0.0,
                         3.0);
            EXPECT_NEAR (cents (measureFrequency (data, end - 4000, end - 530), expected), 0.0,
                         3.0);
        }
        // Through the blend the last slice's tone moves by at most half a period to meet the
        // first frame: the rendering began on the sample's tail, at the last slice's pitch.
        const double last = toneHz * std::pow (2.0, 13.0 / 12.0);
        const double drift = 0.5 * pipelineRate / SonivoLoopPreRenderJob::seamFrames;
        EXPECT_NEAR (measureFrequency (data, length - SonivoLoopPreRenderJob::seamFrames, length),
                     last, drift);
        // Neutral slices again: the loop plays its base pitch only.
        setSlices ("pitchSemitones", {0.0, 0.0, 0.0, 0.0});
        renderAgain ();
        const auto& neutral = playing ();
        EXPECT_NEAR (cents (measureFrequency (neutral.getReadPointer (0), 4000, 100000),
                            toneHz * std::pow (2.0, 1.0 / 12.0)),
                     0.0, 3.0);
        e.setDouble (0, "pitchSemitones.xyMode", 0.0);
    }
}

TEST_F (LoopPitchFormant, TheFormantFactorMovesTheEnvelopeAndKeepsThePitch)
{
    // The modes that take a formant factor ("Efficient V3" and "Efficient" take none): the
    // base alone, and the base times the slice of each half.
    const struct
    {
        const char* mode;
        double factor;
        std::initializer_list<double> slices;
    } rows[] = {
        {"Pro V3", 1.5, {}},
        {"Pro", 0.7, {}},
        {"Transient", 1.4, {}},
        {"Pro V3", 0.8, {1.0, 1.5}},
    };
    ASSERT_TRUE (e.load (0, vowelLoop ().getFullPathName ()));
    const auto& raw = playing ();
    const double rawPeak = envelopePeak (raw.getReadPointer (0), 20000, 44100, vowelF0);
    ASSERT_NEAR (rawPeak / vowelFormant, 1.0, 0.1);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.mode) + " " + juce::String (row.factor));
        e.loopParam (0, "durmixProcMode")->getValue ()->setFromString (row.mode);
        if (row.slices.size () > 0)
            setSlices ("formantFactor", row.slices);
        change ("formantFactor.xyMode", row.factor);
        if (row.slices.size () > 0)
            renderAgain ();
        const auto& audio = playing ();
        const auto* data = audio.getReadPointer (0);
        // Per slice: each half moves by its own slice's factor times the base.
        const std::vector<double> factors =
            row.slices.size () > 0 ? std::vector<double> (row.slices) : std::vector<double>{1.0};
        const int part = audio.getNumSamples () / (int)factors.size ();
        for (size_t s = 0; s < factors.size (); ++s)
        {
            SCOPED_TRACE ("part " + juce::String ((int)s));
            const int from = (int)s * part + 4000, n = part - 8000 - 1000;
            EXPECT_NEAR (envelopePeak (data, from, n, vowelF0) / rawPeak, row.factor * factors[s],
                         0.1 * row.factor * factors[s]);
            EXPECT_NEAR (cents (fundamental (data, from, n, vowelF0), vowelF0), 0.0, 3.0);
        }
        if (row.slices.size () > 0)
            setSlices ("formantFactor", {1.0, 1.0});
    }
}

TEST_F (LoopPitchFormant, APlayingLoopTakesANewPitchWithoutAllocatingOnTheAudioThread)
{
    setTempo (120.0);
    ASSERT_TRUE (e.load (0, toneLoop ().getFullPathName ()));
    auto* loop = e.engine->getLoop (0);
    loop->getPlayingParameter ()->getValue ()->setAsBool (true);
    loop->prepareToPlay (512, pipelineRate);

    std::atomic<bool> stop{false};
    std::atomic<size_t> allocations{0};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 512);
            while (!stop.load ())
            {
                AllocationCounter counter;
                loop->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
                allocations += counter.count ();
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    const auto before = e.source (0).getCurrentSample ();
    e.setDouble (0, "pitchSemitones.xyMode", 5.0);
    const bool swapped = pumpMessagesUntil (
        [&] { return e.isSettled (0) && e.source (0).getCurrentSample () != before; }, 90000);
    const int blocksAtSwap = blocks.load ();
    pumpMessagesUntil ([&] { return blocks.load () > blocksAtSwap + 20; }, 5000);
    stop.store (true);
    audio.join ();
    loop->releaseResources ();

    ASSERT_TRUE (swapped);
    EXPECT_TRUE (e.source (0).getCurrentSample ()->key.containsChar ('-'));
    EXPECT_EQ (allocations.load (), 0u);
}

TEST_F (LoopPitchFormant, ARenderingWhoseSettingsChangeMeanwhileIsNotKeptUnderTheOldOnes)
{
    setTempo (120.0);
    const auto url = toneLoop ().getFullPathName ();
    ASSERT_TRUE (e.load (0, url));
    const auto raw = e.source (0).getCurrentSample (); // neutral settings: the raw sample plays
    ASSERT_NE (raw, nullptr);

    // The loop's rendering, run here: half way through it the pitch moves on, as an edit made
    // on the message thread meanwhile does.
    auto& chain = e.source (0).getPreRenderChain ();
    chain.setRawSample (url, raw);
    tvnControllableAudio::AbstractAudioEvent::Ptr edit (
        new ChangeOnceEvent (0.5, chain.pitchSemitonesXy.def, 5.0));
    chain.addEvent (edit.get ());
    chain.pitchSemitonesXy.value.set (2.0);
    const auto startedWith = e.renderedKey (0, url);
    auto& job = e.source (0).getPreRenderJob ();
    ASSERT_EQ (job.run (&e.manager ()), 0);
    chain.getEventQueue ()->removeEvent (edit.get ());
    auto mixed = std::exchange (job.result, nullptr);
    ASSERT_NE (mixed, nullptr);
    EXPECT_FALSE (edit->isActive ()); // it fired

    // The mix of +2 and +5 is found under neither setting and never goes to the disk cache.
    EXPECT_FALSE (isRenderedSampleKey (mixed->key));
    EXPECT_EQ (e.manager ().lookup (startedWith), nullptr);
    e.manager ().saveAllToDiskCache ();
    ASSERT_TRUE (e.waitForQueue ());
    EXPECT_EQ (e.manager ().lookup (startedWith), nullptr);
    mixed = nullptr;

    // The change asked for a preparation of its own: the loop plays +5 throughout.
    ASSERT_TRUE (e.waitUntilSettled (0));
    const auto& audio = playing ();
    EXPECT_EQ (current->key, e.renderedKey (0, url));
    const auto* data = audio.getReadPointer (0);
    const double expected = toneHz * std::pow (2.0, 5.0 / 12.0);
    EXPECT_NEAR (cents (measureFrequency (data, 4000, oneBar / 2 - 4000), expected), 0.0, 3.0);
    EXPECT_NEAR (cents (measureFrequency (data, oneBar / 2 + 4000, oneBar - 4000), expected), 0.0,
                 3.0);
}
} // namespace sonivo::test
