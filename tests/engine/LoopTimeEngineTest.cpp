#include "tests/engine/EngineCoreTestSupport.h"
#include "tests/engine/LoopTimeTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace sonivo::test;

namespace
{
constexpr int rampFrames = 1000;
constexpr int timeBlock = 128;

/** An engine whose loops play a 1000-frame position ramp (frame i holds i / 1000) at unity
    gain, without event cross-fades and attack, so that every output frame shows the frame the
    loop read. Loops are rendered block by block as the mixer does. */
struct LoopTimeFixture : EngineFixture
{
    LoopTimeFixture () : EngineFixture (false, 0), ramp (makePositionRamp (rampFrames))
    {
        setBpm (120.0, 120.0);
        pumpMessagesFor (20);
    }
    ~LoopTimeFixture ()
    {
        for (auto* loop : preparedLoops)
            loop->releaseResources ();
    }
    SonivoLoop& load (int index)
    {
        auto* loop = engine->getLoop (index);
        loop->getSampleSource ().setBuffer (&ramp, false);
        loop->prepareToPlay (timeBlock, 44100.0);
        preparedLoops.add (loop);
        set (index, "gain.xyMode", 1.0);
        setInt (index, "crossfadeBufferSize", 0);
        setInt (index, "envelopeAttack", 0);
        return *loop;
    }
    tvnControllableAPI::Parameter* loopParam (int index, const juce::String& name)
    {
        auto* p = engine->getLoop (index)->getControllable ()->findParameter (name);
        EXPECT_NE (p, nullptr) << name;
        return p;
    }
    void set (int index, const juce::String& name, double v)
    {
        loopParam (index, name)->getValue ()->setAsDouble (v);
    }
    void setInt (int index, const juce::String& name, int v)
    {
        loopParam (index, name)->getValue ()->setAsInt (v);
    }
    /** Writes "trigger" as a path binding on the message thread does. */
    void trigger (int index, bool on) { loopParam (index, "trigger")->getValue ()->setAsBool (on); }
    void render (SonivoLoop& loop, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            block.clear ();
            loop.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, timeBlock));
            for (int i = 0; i < timeBlock; ++i)
                out.push_back (block.getSample (0, i));
        }
    }

    juce::AudioBuffer<float> ramp, block{2, timeBlock};
    juce::Array<SonivoLoop*> preparedLoops;
    std::vector<float> out;
};

/** What a frame should hold: the sample frame read times a gain; silent when frame < 0. */
struct Expected
{
    double frame, gain = 1.0;
};
using Expectation = std::function<Expected (int outputFrame)>;

/** Something done before a block is rendered. */
struct Step
{
    int block;
    std::function<void (LoopTimeFixture&, int loopIndex)> action;
};

using LoopAction = std::function<void (LoopTimeFixture&, int loopIndex)>;

struct ScriptCase
{
    const char* name;
    LoopAction setup;
    std::vector<Step> steps;
    int blocks;
    Expectation expected;
    bool playingAtEnd = true;
};

/** Loads one loop of the fixture's engine per case (so the cases share one engine), runs the
    setup, triggers the loop and renders the blocks with the steps; checks every frame against
    the expectation (reports the first difference). */
void runScripts (const ScriptCase* cases, int count)
{
    LoopTimeFixture f;
    for (int index = 0; index < count; ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE (c.name);
        auto& loop = f.load (index);
        f.out.clear ();
        if (c.setup)
            c.setup (f, index);
        pumpMessagesFor (5);
        f.trigger (index, true);
        for (int b = 0; b < c.blocks; ++b)
        {
            for (auto& step : c.steps)
                if (step.block == b)
                {
                    step.action (f, index);
                    pumpMessagesFor (5);
                }
            f.render (loop, 1);
        }
        for (int i = 0; i < (int)f.out.size (); ++i)
        {
            const auto e = c.expected (i);
            const double want = e.frame < 0.0 ? 0.0 : e.frame / rampFrames * e.gain;
            if (std::abs (f.out[(size_t)i] - want) > 1e-5)
            {
                ADD_FAILURE () << "frame " << i << ": " << f.out[(size_t)i] << " instead of "
                               << want << " (sample frame " << e.frame << ")";
                break;
            }
        }
        EXPECT_EQ (loop.isPlaying (), c.playingAtEnd);
    }
}

template <size_t n>
void runScripts (const ScriptCase (&cases)[n])
{
    runScripts (cases, (int)n);
}

const Expected silent{-1.0};
} // namespace

TEST (LoopTimeOnTheEngine, RangesWrapAndApplyAtTheLoopEndFrameExactly)
{
    auto next = [] (double begin, double length)
    {
        return [=] (LoopTimeFixture& f, int l)
        {
            f.set (l, "nextBeginLoop", begin);
            f.set (l, "nextLoopLength", length);
        };
    };
    const ScriptCase cases[] = {
        {"the whole sample loops", nullptr, {}, 20, [] (int i) { return Expected{double (i % 1000)}; }},
        {"a next range applies at the note-on",
         next (0.25, 0.5),
         {},
         20,
         [] (int i) { return Expected{double (250 + i % 500)}; }},
        {"a range past the sample end wraps to its start",
         next (0.75, 0.5),
         {},
         20,
         [] (int i) { return Expected{double ((750 + i % 500) % 1000)}; }},
        {"a range set while playing waits for the loop end",
         nullptr,
         {{3, next (0.5, 0.25)}},
         20,
         [] (int i) { return Expected{i < 1000 ? double (i) : double (500 + (i - 1000) % 250)}; }},
        {"a single-shot loop stops at its end",
         [next] (LoopTimeFixture& f, int l)
         {
             next (0.0, 0.5) (f, l);
             f.loopParam (l, "loopingEnabled")->getValue ()->setAsBool (false);
         },
         {},
         8,
         [] (int i) { return i < 500 ? Expected{double (i)} : silent; },
         false},
    };
    runScripts (cases);
}

TEST (LoopTimeOnTheEngine, TheEnvelopeShapesTheLoopFromTheBlockAfterATriggerWrite)
{
    auto attack = [] (int frames) { return [=] (LoopTimeFixture& f, int l) { f.setInt (l, "envelopeAttack", frames); }; };
    auto release = [] (int frames) { return [=] (LoopTimeFixture& f, int l) { f.setInt (l, "envelopeRelease", frames); }; };
    auto noteOff = [] (LoopTimeFixture& f, int l) { f.trigger (l, false); };
    auto noteOn = [] (LoopTimeFixture& f, int l) { f.trigger (l, true); };
    const ScriptCase cases[] = {
        {"a 16-frame attack ramps in steps of 1/16",
         attack (16),
         {},
         2,
         [] (int i) { return Expected{double (i), juce::jmin (1.0, i / 16.0)}; }},
        {"without attack and release a note-off silences and stops the next block",
         release (0),
         {{2, noteOff}},
         4,
         [] (int i) { return i < 256 ? Expected{double (i)} : silent; },
         false},
        {"a 64-frame release ramps down in steps of 1/64, then the loop stops",
         release (64),
         {{2, noteOff}},
         4,
         [] (int i)
         {
             if (i < 256)
                 return Expected{double (i)};
             return i < 320 ? Expected{double (i), 1.0 - (i - 256) / 64.0} : silent;
         },
         false},
        {"a note-off during the attack releases from the level reached",
         [attack, release] (LoopTimeFixture& f, int l)
         {
             attack (1000) (f, l);
             release (64) (f, l);
         },
         {{1, noteOff}},
         3,
         [] (int i)
         {
             if (i < 128)
                 return Expected{double (i), i / 1000.0};
             return i < 192 ? Expected{double (i), 0.128 * (1.0 - (i - 128) / 64.0)} : silent;
         },
         false},
        {"a note-on during the release restarts from the loop begin",
         release (220),
         {{2, noteOff}, {3, noteOn}},
         5,
         [] (int i)
         {
             if (i < 256)
                 return Expected{double (i)};
             if (i < 384)
                 return Expected{double (i), 1.0 - (i - 256) / 220.0};
             return Expected{double (i - 384)};
         }},
    };
    runScripts (cases);
}

TEST (LoopTimeOnTheEngine, SliceValuesChangeAtTheirSliceStarts)
{
    auto slices = [] (const char* target, std::vector<double> values)
    {
        return [=] (LoopTimeFixture& f, int l)
        {
            f.setInt (l, juce::String (target) + ".snapMode", (int)values.size ());
            auto* list = f.loopParam (l, juce::String (target) + ".slices")->getValueList ();
            list->clear ();
            for (double v : values)
                list->addNew ()->setAsDouble (v);
        };
    };
    const ScriptCase cases[] = {
        {"gain slices scale their quarter of the loop",
         [slices] (LoopTimeFixture& f, int l)
         {
             f.setInt (l, "gainRamp", 0); // gain steps instead of its 50-frame ramp
             slices ("gain", {1.0, 0.5, 0.25, 0.75}) (f, l);
         },
         {},
         16,
         [] (int i)
         {
             const double gains[] = {1.0, 0.5, 0.25, 0.75};
             return Expected{double (i % 1000), gains[(i % 1000) / 250]};
         }},
        {"entering a reversed slice mirrors the read position, leaving it keeps it",
         slices ("reverse", {0, 1, 0, 0}),
         {},
         16,
         [] (int i)
         {
             const int k = i % 1000;
             return Expected{double (k >= 250 && k < 500 ? k + 250 : k)};
         }},
    };
    runScripts (cases);
}
