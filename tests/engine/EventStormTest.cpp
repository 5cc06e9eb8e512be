#include "tests/engine/EngineCoreTestSupport.h"
#include "tests/engine/LoopTimeTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using namespace sonivo::test;

namespace
{
constexpr int stormBlock = 256;
constexpr int stormRampFrames = 1000;

/** Runs work on a thread of its own; meanwhile, when given, runs once on the calling thread,
    which then waits. A render loop that never returns cannot be stopped or joined, so a run
    still going after a generous limit is reported as a hang and the program ends there. The
    limit only catches a hang: a sound run takes well under a second here. */
void runOrReportHang (const juce::String& what, const std::function<void ()>& work,
                      const std::function<void ()>& meanwhile = {})
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread worker (
        [&]
        {
            work ();
            const std::lock_guard<std::mutex> guard (mutex);
            done = true;
            finished.notify_all ();
        });
    if (meanwhile)
        meanwhile ();
    std::unique_lock<std::mutex> wait (mutex);
    if (!finished.wait_for (wait, std::chrono::minutes (2), [&] { return done; }))
    {
        ADD_FAILURE () << what << ": a block never finished (event storm)";
        std::fflush (nullptr);
        std::_Exit (1);
    }
    wait.unlock ();
    worker.join ();
}

/** An engine whose loops play a 1000-frame ramp or nothing at all (no sample loaded, as in a
    fresh plug-in), driven through the mixer as the host does. */
struct StormFixture : EngineFixture
{
    StormFixture () : EngineFixture (false, 0), ramp (makePositionRamp (stormRampFrames))
    {
        setBpm (120.0, 120.0);
        prepare (stormBlock);
        pumpMessagesFor (20);
    }
    tvnControllableAPI::Parameter* loopParam (int loop, const juce::String& name)
    {
        auto* p = engine->getLoop (loop)->getControllable ()->findParameter (name);
        EXPECT_NE (p, nullptr) << name;
        return p;
    }
    void loadRamp (int loop)
    {
        auto& source = engine->getLoop (loop)->getSampleSource ();
        source.setBuffer (&ramp, false);
        source.findParameter ("sourceLooping")->getValue ()->setAsBool (true);
    }
    bool isFinite () const
    {
        for (int c = 0; c < out.getNumChannels (); ++c)
            for (int i = 0; i < out.getNumSamples (); ++i)
                if (!std::isfinite (out.getSample (c, i)))
                    return false;
        return true;
    }

    juce::AudioBuffer<float> ramp;
};

struct Setting
{
    const char* name;
    double value;
};

struct StormCase
{
    const char* name;
    bool withSample;
    std::vector<Setting> settings;
    bool playsOn = true; // false: the settings end the loop (played once)
};

/** Parameters a host or a restored state reaches, set to the ends of their ranges and to
    ranges that are empty, a frame long or wrapped. Each case gets a loop of its own. */
const std::vector<StormCase> extremeCases{
    {"no sample, slices looped at half speed",
     false,
     {{"resamplingMode", 2}, {"resamplingRatio.xyMode", 0.5}}},
    {"no sample, slices cut at the slowest speed",
     false,
     {{"resamplingMode", 1}, {"resamplingRatio.xyMode", 0.125}, {"resamplingRatio.fine", 0.5}}},
    {"no sample, 64 looped slices at the slowest speed",
     false,
     {{"resamplingRatio.snapMode", 64},
      {"resamplingMode", 2},
      {"resamplingRatio.xyMode", 0.125},
      {"resamplingRatio.fine", 0.5}}},
    {"no sample, a wrapped range with begin 1 and end 0",
     false,
     {{"beginLoopFraction", 1.0}, {"endLoopFraction", 0.0}}},
    {"begin equals end", true, {{"beginLoopFraction", 0.5}, {"endLoopFraction", 0.5}}},
    {"next begin 1 with a next length of 0",
     true,
     {{"nextBeginLoop", 1.0}, {"nextLoopLength", 0.0}}},
    {"begin 1 and end 0 set directly, as a restored state does",
     true,
     {{"beginLoopFraction", 1.0}, {"endLoopFraction", 0.0}}},
    {"a range shorter than one frame",
     true,
     {{"beginLoopFraction", 0.5}, {"endLoopFraction", 0.5004}}},
    {"a range one frame short of the whole sample",
     true,
     {{"beginLoopFraction", 0.0004}, {"endLoopFraction", 0.0}}},
    {"64 slices looped at the slowest speed",
     true,
     {{"resamplingRatio.snapMode", 64},
      {"resamplingMode", 2},
      {"resamplingRatio.xyMode", 0.125},
      {"resamplingRatio.fine", 0.5}}},
    {"64 slices cut at the fastest speed",
     true,
     {{"resamplingRatio.snapMode", 64},
      {"resamplingMode", 1},
      {"resamplingRatio.xyMode", 8.0},
      {"resamplingRatio.fine", 1.5}}},
    {"64 reversed slices over a reversed sample in a one-frame range",
     true,
     {{"reverse.snapMode", 64},
      {"globalReverse", 1.0},
      {"beginLoopFraction", 0.25},
      {"endLoopFraction", 0.2504}}},
    {"played once from the last frame",
     true,
     {{"loopingEnabled", 0.0}, {"beginLoopFraction", 0.999}, {"endLoopFraction", 0.0}},
     false},
    {"every loop-time value at its minimum",
     true,
     {{"nextBeginLoop", 0.0},
      {"nextLoopLength", 0.0},
      {"beginLoopFraction", 0.0},
      {"endLoopFraction", 0.0},
      {"resamplingRatio.xyMode", 0.125},
      {"resamplingRatio.fine", 0.5},
      {"crossfadeBufferSize", 0},
      {"envelopeAttack", 0}}},
    {"every loop-time value at its maximum",
     true,
     {{"nextBeginLoop", 1.0},
      {"nextLoopLength", 1.0},
      {"beginLoopFraction", 1.0},
      {"endLoopFraction", 1.0},
      {"resamplingRatio.snapMode", 64},
      {"resamplingRatio.xyMode", 8.0},
      {"resamplingRatio.fine", 1.5}}},
};

/** The loop parameters written at random while blocks render: the host's nine per loop and
    the other values that decide where the loop's events lie. */
const char* const randomisedParameters[]{
    "nextBeginLoop",  "nextLoopLength",           "gain.xyMode",
    "balance.xyMode", "filterFrequency.xyMode",   "filterQ.xyMode",
    "globalReverse",  "resamplingRatio.xyMode",   "resamplingRatio.fine",
    "resamplingMode", "beginLoopFraction",        "endLoopFraction",
    "loopingEnabled", "resamplingRatio.snapMode", "reverse.snapMode",
};

/** A random value of the parameter: one of its choices, else a point of its range, an end of
    the range one time in four. */
void writeRandomValue (tvnControllableAPI::Parameter& p, juce::Random& random)
{
    auto* value = p.getValue ();
    if (auto* choices = p.getChoices (); choices != nullptr && choices->size () > 0)
    {
        value->assign (*choices->getItem (random.nextInt (choices->size ())));
        return;
    }
    if (p.getType ()->isBool ())
    {
        value->setAsBool (random.nextBool ());
        return;
    }
    const double low = p.getMinimum ()->getAsDouble ();
    const double high = p.getMaximum ()->getAsDouble ();
    const int pick = random.nextInt (8);
    const double v = pick == 0 ? low : pick == 1 ? high : low + random.nextDouble () * (high - low);
    if (p.getType ()->isFloat ())
        value->setAsDouble (v);
    else
        value->setAsInt (juce::roundToInt (v));
}
} // namespace

TEST (EventStorm, ExtremeLoopSettingsLetEveryBlockFinish)
{
    StormFixture f;
    for (int index = 0; index < (int)extremeCases.size (); ++index)
    {
        const auto& c = extremeCases[(size_t)index];
        SCOPED_TRACE (c.name);
        if (c.withSample)
            f.loadRamp (index);
        for (const auto& s : c.settings)
            if (auto* p = f.loopParam (index, s.name))
                p->getValue ()->setAsDouble (s.value);
        pumpMessagesFor (5);
        f.engine->requestLoopTriggered (index, true, 1.0f);
        bool finite = true;
        runOrReportHang (c.name,
                         [&]
                         {
                             for (int b = 0; b < 40; ++b)
                             {
                                 f.renderMaster (stormBlock);
                                 finite = finite && f.isFinite ();
                             }
                         });
        EXPECT_TRUE (finite);
        EXPECT_EQ (f.engine->getLoop (index)->isPlaying (), c.playsOn);
    }
}

TEST (EventStorm, RandomLoopSettingsWrittenWhileBlocksRenderLetEveryBlockFinish)
{
    StormFixture f;
    constexpr int loops = 16;
    for (int loop = 0; loop < loops; loop += 2)
        f.loadRamp (loop);
    pumpMessagesFor (5);

    const juce::int64 seed = 0x5eed29;
    SCOPED_TRACE ("seed " + juce::String (seed));
    juce::Random random (seed);
    for (int round = 0; round < 30; ++round)
    {
        // Three loops in four play, empty ones among them, as a host's notes start them.
        for (int loop = 0; loop < loops; ++loop)
            f.engine->requestLoopTriggered (loop, random.nextInt (4) != 0, 1.0f);

        // The values are written while the blocks render, as a host automates from its own
        // thread; the sequence of values is fixed by the seed.
        runOrReportHang (
            "round " + juce::String (round),
            [&]
            {
                for (int b = 0; b < 16; ++b)
                    f.renderMaster (stormBlock);
            },
            [&]
            {
                for (int loop = 0; loop < loops; ++loop)
                    for (const char* name : randomisedParameters)
                        if (random.nextInt (3) == 0)
                            if (auto* p = f.loopParam (loop, name))
                                writeRandomValue (*p, random);
            });
        pumpMessagesFor (2);
    }
}
