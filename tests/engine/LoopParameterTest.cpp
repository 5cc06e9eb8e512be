#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/core/RelativeBpmConverter.h"
#include "engine/core/SonivoLoopPreRenderChain.h"
#include "tests/engine/EngineCoreTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using namespace sonivo::test;

namespace
{
/** One parameter of a loop as views, hosts and saved states see it. */
struct LoopParameterRow
{
    const char* name;
    const char* defaultText; // the default through the parameter's converter
    const char* minimum;     // the bound's text, "" for an unset bound; null: not checked
    const char* maximum;
    const char* choices; // the choice texts joined by "|"; null: not checked
    bool saved;
};

// Relative tempi and their texts are shown at the output tempo of 120 that the test sets.
const LoopParameterRow loopParameterRows[] = {
    {"trigger", "false", nullptr, nullptr, nullptr, false},
    {"playing", "false", nullptr, nullptr, nullptr, false},
    {"freeMode", "false", nullptr, nullptr, nullptr, true},
    {"soloed", "false", nullptr, nullptr, nullptr, true},
    {"muted", "false", nullptr, nullptr, nullptr, true},
    {"wideVivaroMode", "false", nullptr, nullptr, nullptr, true},
    {"gain.xyMode", "0.707946", "0", "2", nullptr, true},
    {"gain.fine", "1", "0", "1", nullptr, false},
    {"balance.xyMode", "0", "-1", "1", nullptr, true},
    {"resamplingRatio.xyMode", "1", "0.125", "8", nullptr, true},
    {"resamplingRatio.fine", "1", "0.5", "1.5", nullptr, true},
    {"filterFrequency.xyMode", "5000", "20", "20000", nullptr, true},
    {"filterQ.xyMode", "0.5", "0.1", "3", nullptr, true},
    {"filterGain.xyMode", "0.5", "0", "1", nullptr, true},
    {"resamplingSliceSum", "0", "", "", nullptr, false},
    {"samplesPlayedInLoop", "0", "", "", nullptr, false},
    {"colourCode", "0", "", "", nullptr, true},
    {"durmixProcMode", "Pro V3", "", "", "Pro V3|Efficient V3|Pro|Efficient|Transient", true},
    {"outputBus", "Out 1-2", "Out 1-2", "",
     "Out 1-2|Out 3-4|Out 5-6|Out 7-8|Out 9-10|Out 11-12|Out 13-14|Out 15-16|Out 17-18|Out "
     "19-20|Out 21-22|Out 23-24|Out 25-26|Out 27-28|Out 29-30|Out 31-32",
     true},
    {"timeStretchType", "Pro V3", "", "", "Pro V3|Efficient V3|Pitch Speed|Pro|Efficient|Transient",
     false},
    {"timeEffectType", "Looped", "", "", "Sliced|Looped|Vari-Speed", false},
    // The resampler, balance and filter stages.
    {"resamplingRatio", "1", "0.03125", "32", "0.25|0.333333|0.5|0.666667|1|1.5|2|3|4", true},
    {"resamplingLinear", "0", "-1", "1", nullptr, false},
    {"resamplingMode", "Looped", "", "", "Sliced|Looped|Vari-Speed|Pitch-Speed", true},
    {"resamplingLengthRatio", "0", "", "", nullptr, false},
    {"balance", "0", "-1", "1", nullptr, true},
    {"filterType", "Off", "", "", "Off|Low|High|Band|Notch", true},
    {"filterSlope", "24dB", "12dB", "72dB", "12dB|24dB|36dB|48dB|60dB|72dB", true},
    {"filterFrequency", "5000", "20", "20000", nullptr, true},
    {"filterQ", "0.5", "0.1", "3", nullptr, true},
    {"filterGain", "0", "0", "1", nullptr, true},
    // The pre-render chain's edits and flags, presented by the sample source.
    {"pitchSemitones.xyMode", "0", "-12", "12",
     "-12|-11|-10|-9|-8|-7|-6|-5|-4|-3|-2|-1|0|1|2|3|4|5|6|7|8|9|10|11|12", true},
    {"pitchSemitones.fine", "0", "-0.5", "0.5", nullptr, true},
    {"formantFactor.xyMode", "1", "0.5", "2", nullptr, true},
    {"adjusting", "false", nullptr, nullptr, nullptr, false},
    {"rendering", "false", nullptr, nullptr, nullptr, false},
    // The sample source.
    {"reverse", "false", nullptr, nullptr, nullptr, false},
    {"globalReverse", "false", nullptr, nullptr, nullptr, true},
    {"nextReadPosition", "0", "0", "0", nullptr, false},
    {"totalLength", "0", "", "", nullptr, false},
    {"sourceLooping", "true", nullptr, nullptr, nullptr, false},
    {"sourceBpm", "0", "", "", nullptr, true},
    {"relativeBpm", "120", "30", "480", "30|40|60|80|120|180|240|360|480", true},
    {"loading", "false", nullptr, nullptr, nullptr, false},
    {"stretchFactor", "1", "0.25", "4", nullptr, false},
    {"pitchFactor", "1", "0.125", "8", nullptr, false},
    {"fileName", "", "", "", nullptr, true},
    // The loop's timeline: where it plays, in fractions of its sample.
    {"currentTime", "0", nullptr, nullptr, nullptr, false},
    // Every slice sequencer: its per-slice values (the combined targets' defaults and ranges;
    // the reverse flags, pitch and formant keep their target's), its grid and slice count.
    {"gain.slices", "1", "0", "2", "", true},
    {"gain.snapTimes", "0", "", "", nullptr, false},
    {"gain.snapMode", "1/16", "", "", nullptr, true},
    {"balance.slices", "0", "-1", "1", "", true},
    {"balance.snapTimes", "0", "", "", nullptr, false},
    {"balance.snapMode", "1/16", "", "", nullptr, true},
    {"filterFrequency.slices", "1", "0.25", "4", "", true},
    {"filterFrequency.snapTimes", "0", "", "", nullptr, false},
    {"filterFrequency.snapMode", "1/16", "", "", nullptr, true},
    {"filterQ.slices", "1", "0.125", "8", "", true},
    {"filterQ.snapTimes", "0", "", "", nullptr, false},
    {"filterQ.snapMode", "1/16", "", "", nullptr, true},
    {"filterGain.slices", "0.5", "0", "1", "", true},
    {"filterGain.snapTimes", "0", "", "", nullptr, false},
    {"filterGain.snapMode", "1/16", "", "", nullptr, true},
    {"resamplingRatio.slices", "1", "0.125", "8", "0.25|0.333333|0.5|0.666667|1|1.5|2|3|4", true},
    {"resamplingRatio.snapTimes", "0", "", "", nullptr, false},
    {"resamplingRatio.snapMode", "1/16", "", "", nullptr, true},
    {"reverse.slices", "false", nullptr, nullptr, "false|true", true},
    {"reverse.snapTimes", "0", "", "", nullptr, false},
    {"reverse.snapMode", "1/16", "", "", nullptr, true},
    {"pitchSemitones.slices", "0", "-36", "36",
     "-12|-11|-10|-9|-8|-7|-6|-5|-4|-3|-2|-1|0|1|2|3|4|5|6|7|8|9|10|11|12", true},
    {"pitchSemitones.snapTimes", "0", "", "", nullptr, false},
    {"pitchSemitones.snapMode", "1/16", "", "", nullptr, true},
    {"formantFactor.slices", "1", "0.25", "4", "", true},
    {"formantFactor.snapTimes", "0", "", "", nullptr, false},
    {"formantFactor.snapMode", "1/16", "", "", nullptr, true},
};

juce::StringArray savedNames (tvnControllableAPI::Controllable* controllable)
{
    const auto xml = tvnControllableToolbox::saveControllableToXml (controllable);
    juce::StringArray names;
    for (auto* c : xml.getChildIterator ())
        for (auto* p : c->getChildIterator ())
            names.add (p->getStringAttribute ("name"));
    return names;
}

juce::String choiceTexts (tvnControllableAPI::Parameter& parameter)
{
    juce::StringArray texts;
    auto* choices = parameter.getChoices ();
    for (int i = 0; i < choices->size (); ++i)
        texts.add (choices->getItem (i)->toString ());
    return texts.joinIntoString ("|");
}

void expectBound (tvnControllableAPI::ParameterValue* bound, const char* expected,
                  const char* which)
{
    SCOPED_TRACE (which);
    if (expected == nullptr)
        return;
    if (*expected == 0)
        EXPECT_TRUE (bound->isUnset ());
    else
        EXPECT_EQ (bound->toString (), expected);
}

/** An engine at 120 bpm whose first loop's parameters are looked up by their loop names. */
struct LoopParameterFixture : EngineFixture
{
    LoopParameterFixture () : EngineFixture (false, 0)
    {
        setBpm (120.0, 120.0);
        pumpMessagesFor (50);
    }
    tvnControllableAPI::Parameter* loopParam (const juce::String& name, int loop = 0)
    {
        return engine->getLoop (loop)->getControllable ()->findParameter (name);
    }
    void set (const juce::String& name, const juce::String& text)
    {
        loopParam (name)->getValue ()->setFromString (text);
    }
    juce::String text (const juce::String& name)
    {
        return loopParam (name)->getValue ()->toString ();
    }
};
} // namespace

TEST (LoopParameters, EveryParameterHasItsDefaultRangeChoicesAndSavedFlag)
{
    LoopParameterFixture f;
    const auto saved = savedNames (f.engine->getLoop (0)->getControllable ());
    for (const auto& row : loopParameterRows)
    {
        SCOPED_TRACE (row.name);
        auto* p = f.loopParam (row.name);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getDefaultValue ()->toString (), row.defaultText);
        expectBound (p->getMinimum (), row.minimum, "minimum");
        expectBound (p->getMaximum (), row.maximum, "maximum");
        if (row.choices != nullptr)
        {
            EXPECT_EQ (choiceTexts (*p), row.choices);
        }
        // A wrong flag loses a setting, or saves one that must start fresh.
        EXPECT_EQ (saved.contains (row.name), row.saved);
        // Reached by its path under every loop.
        EXPECT_EQ (f.param ("loop71." + juce::String (row.name))->getValue ()->toString (),
                   f.loopParam (row.name, 71)->getValue ()->toString ());
    }
}

TEST (LoopParameters, EveryNameOfTheRenderingKeyIsALoopParameter)
{
    // A name the key cannot find would leave a setting out of it: renderings of different
    // settings would then share a key.
    LoopParameterFixture f;
    auto& loop = *f.engine->getLoop (0);
    for (const char* name : SonivoLoopPreRenderChain::cacheKeyParameterNames)
        ASSERT_NE (loop.getControllable ()->findParameter (name), nullptr) << name;

    // The pre-render chain's sequencers are the loop's pitch and formant slices, by path too.
    const auto& sequencers = loop.getSampleSource ().getPreRenderChain ().getSliceSequencers ();
    ASSERT_EQ (sequencers.size (), 2);
    for (auto* sequencer : sequencers)
    {
        const auto name = sequencer->getTarget ()->getName ();
        SCOPED_TRACE (name);
        auto* list = sequencer->getSlicesParameter ()->getValueList ();
        EXPECT_EQ (f.loopParam (name + ".slices")->getValueList (), list);
        EXPECT_EQ (f.param ("loop0." + name + ".slices")->getValueList (), list);
        EXPECT_TRUE (loop.getAllSliceSequencers ().contains (sequencer));
    }
}

TEST (LoopParameters, TheLoopsPathToItsPlacePointsAtItsOwnTimeline)
{
    // Views follow a playing loop through "loop<i>.currentTime" and "editLoop.currentTime":
    // the loop's own timeline, not the one its sample is rendered on.
    LoopParameterFixture f;
    for (int i : {0, 37, 71})
    {
        SCOPED_TRACE (i);
        const auto& timeline = f.engine->getLoop (i)->getLoopTimeline ();
        EXPECT_EQ (f.param ("loop" + juce::String (i) + ".currentTime")->getValue (),
                   timeline.getPositionParameter ()->getValue ());
    }
    f.param ("editLoopIndex")->getValue ()->setAsInt (37);
    EXPECT_EQ (f.param ("editLoop.currentTime")->getValue (),
               f.engine->getLoop (37)->getLoopTimeline ().getPositionParameter ()->getValue ());
}

TEST (LoopParameters, SpotValues)
{
    LoopParameterFixture f;
    EXPECT_EQ (f.loopParam ("gain.xyMode")->getValue ()->getAsDouble (), (double)0.70794576f);
    EXPECT_EQ (f.loopParam ("filterFrequency.xyMode")->getValue ()->getAsDouble (), 5000.0);
    EXPECT_EQ (f.text ("pitchSemitones.xyMode"), "0");
    EXPECT_EQ (f.text ("timeStretchType"), "Pro V3");
    EXPECT_EQ (f.text ("durmixProcMode"), "Pro V3");

    auto* bus = f.loopParam ("outputBus");
    for (const auto& [index, text] : {std::pair{0, "Out 1-2"}, {1, "Out 3-4"}, {15, "Out 31-32"}})
    {
        bus->getValue ()->setAsInt (index);
        EXPECT_EQ (bus->getValue ()->toString (), text);
    }
    // A bus past the last pair is kept (the mixer sends it to the first pair); below 0 is 0.
    bus->getValue ()->setAsInt (20);
    EXPECT_EQ (bus->getValue ()->getAsInt (), 20);
    EXPECT_EQ (bus->getValue ()->toString (), "Out 41-42");
    bus->getValue ()->setAsInt (-3);
    EXPECT_EQ (bus->getValue ()->getAsInt (), 0);
    f.set ("outputBus", "Out 5-6");
    EXPECT_EQ (bus->getValue ()->getAsInt (), 2);
}

TEST (LoopParameters, RelativeTempoIsShownAndReadInBeatsPerMinute)
{
    LoopParameterFixture f;
    auto* outputBpm = f.param ("master.outputBpm");
    auto* relative = f.loopParam ("relativeBpm");

    struct Case
    {
        double outputTempo, relativeValue;
        const char* text;
    };
    for (const auto& c : {Case{120.0, 1.0, "120"}, Case{125.0, 0.5, "62.50"},
                          Case{120.0, 0.7958333, "95.50"}, Case{100.0, 2.0, "200"}})
    {
        SCOPED_TRACE (c.text);
        outputBpm->getValue ()->setAsDouble (c.outputTempo);
        relative->getValue ()->setAsDouble (c.relativeValue);
        EXPECT_EQ (relative->getValue ()->toString (), c.text);
    }

    struct Reading
    {
        double outputTempo;
        const char* text;
        double expected;
    };
    const RelativeBpmConverter converter (outputBpm);
    for (const auto& r :
         {Reading{120.0, "90,5", 90.5 / 120.0}, Reading{120.0, "90.5", 90.5 / 120.0},
          Reading{120.0, "0", 1.0}, Reading{120.0, "fast", 1.0}, Reading{120.0, "-60", 1.0}})
    {
        SCOPED_TRACE (r.text);
        outputBpm->getValue ()->setAsDouble (r.outputTempo);
        double value = -1.0;
        EXPECT_EQ (converter.textToDouble (r.text, value), 0);
        EXPECT_NEAR (value, r.expected, 1e-12);
    }
    // Through the parameter, within its range.
    outputBpm->getValue ()->setAsDouble (120.0);
    relative->getValue ()->setFromString ("90,5");
    EXPECT_NEAR (relative->getValue ()->getAsDouble (), 0.7541666666, 1e-9);

    // Without an output tempo every text reads as 1.
    tvnControllableHandle::FloatParamDefHandle noTempo ("outputBpm");
    noTempo.value.set (0.0);
    const RelativeBpmConverter idle (noTempo.def);
    double value = -1.0;
    idle.textToDouble ("120", value);
    EXPECT_EQ (value, 1.0);
}

TEST (LoopParameters, TimeStretchTypeFollowsTheStretchAndResamplingModes)
{
    LoopParameterFixture f;
    auto settle = [] { pumpMessagesFor (60); };

    // Choosing "Pitch Speed" in the resampling mode 2 switches the resampler to mode 3; "Pro"
    // afterwards goes back to the stretch mode's own text (not "Pro") and to mode 2.
    f.set ("timeStretchType", "Pitch Speed");
    settle ();
    EXPECT_EQ (f.loopParam ("resamplingMode")->getValue ()->getAsInt (), 3);
    EXPECT_EQ (f.text ("durmixProcMode"), "Pro V3");
    f.set ("timeStretchType", "Pro");
    settle ();
    EXPECT_EQ (f.text ("timeStretchType"), "Pro V3");
    EXPECT_EQ (f.text ("durmixProcMode"), "Pro V3");
    EXPECT_EQ (f.loopParam ("resamplingMode")->getValue ()->getAsInt (), 2);

    // Outside "Pitch Speed" a choice sets the stretch mode, and a stretch mode shows.
    f.set ("timeStretchType", "Transient");
    settle ();
    EXPECT_EQ (f.text ("durmixProcMode"), "Transient");
    f.set ("durmixProcMode", "Efficient V3");
    settle ();
    EXPECT_EQ (f.text ("timeStretchType"), "Efficient V3");

    // The resampler entering mode 3 shows "Pitch Speed" and remembers "Sliced" to return to.
    f.set ("resamplingMode", "Pitch-Speed");
    settle ();
    EXPECT_EQ (f.text ("timeStretchType"), "Pitch Speed");

    // A stretch mode chosen meanwhile does not replace "Pitch Speed".
    f.set ("durmixProcMode", "Pro");
    settle ();
    EXPECT_EQ (f.text ("timeStretchType"), "Pitch Speed");

    f.set ("timeStretchType", "Efficient");
    settle ();
    EXPECT_EQ (f.text ("timeStretchType"), "Pro");
    EXPECT_EQ (f.loopParam ("resamplingMode")->getValue ()->getAsInt (), 1);
    EXPECT_EQ (f.text ("timeEffectType"), "Sliced");

    // Other loops are untouched.
    EXPECT_EQ (f.loopParam ("timeStretchType", 1)->getValue ()->toString (), "Pro V3");
}
