/*
 * These tests pin down how a snap mode, a whole number n, generates the values its paired times
 * parameter offers: n + 1 evenly spaced points from 0 to 1. A factory creates and links the two
 * parameters, so each test writes the mode and then reads the times list back. Modes can also be
 * set as text such as "1/16" or "Off", which a converter turns into the number. Input that is
 * refused has to leave both the mode and its grid as they were.
 */
#include "engine/core/SnapModeValueConverter.h"
#include "engine/core/SnapParameterFactory.h"

#include <gtest/gtest.h>

namespace
{
using DefPtr = juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef>;

// Copies the list out as plain numbers, so a result shows the grid at the moment of the call; call
// it again after changing the mode.
std::vector<double> gridOf (tvnControllableAPI::Parameter& times)
{
    std::vector<double> out;
    for (auto* v : times.getValueList ()->getItems ())
        out.push_back (v->getAsDouble ());
    return out;
}

struct SnapPair
{
    SnapPair (SnapParameterFactory& factory, const juce::String& prefix)
    {
        // Both pointers start out null and are filled in by this call.
        factory.createSnapParameters (prefix + "SnapTimes", prefix + "SnapMode", times, mode);
    }
    DefPtr times, mode;
};
} // namespace

TEST (SnapGrid, ModeDefinesTheGridAndStartsAtSixteen)
{
    SnapParameterFactory factory;
    SnapPair pair (factory, "triggerSync");
    EXPECT_EQ (pair.mode->getValue ()->getAsInt (), 16);
    EXPECT_EQ (pair.mode->getDefaultValue ()->getAsInt (), 16);
    // Mode 16 gives 0/16 up to 16/16; counting both ends makes 17 points.
    EXPECT_EQ (gridOf (*pair.times).size (), 17u);

    pair.mode->getValue ()->setAsInt (4);
    EXPECT_EQ (gridOf (*pair.times), (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));

    pair.mode->getValue ()->setAsInt (3);
    const auto thirds = gridOf (*pair.times);
    ASSERT_EQ (thirds.size (), 4u);
    // Thirds have no exact binary form, hence the tolerant comparison; quarters and halves can be
    // compared exactly.
    EXPECT_DOUBLE_EQ (thirds[1], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (thirds[3], 1.0);
}

TEST (SnapGrid, PairsFollowTheirOwnModeOnly)
{
    SnapParameterFactory factory;
    SnapPair first (factory, "a");
    SnapPair second (factory, "b");
    EXPECT_EQ (factory.getNumPairs (), 2);
    second.mode->getValue ()->setAsInt (2);
    EXPECT_EQ (gridOf (*second.times), (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ (gridOf (*first.times).size (), 17u);
}

TEST (SnapGrid, ModeBelowOneKeepsTheGrid)
{
    SnapParameterFactory factory;
    SnapPair pair (factory, "x");
    // Moves off the default first: a fallback to 16 would show up as 17 points instead of 5.
    pair.mode->getValue ()->setAsInt (4);
    for (int bad : {0, -3})
    {
        pair.mode->getValue ()->setAsInt (bad);
        EXPECT_EQ (gridOf (*pair.times), (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0})) << bad;
    }
}

TEST (SnapGrid, LoopSnapModeAloneOffersOff)
{
    SnapParameterFactory factory;
    DefPtr loopTimes, loopMode, sliceTimes, sliceMode, nearTimes, nearMode;
    factory.createSnapParameters ("loopSnapTimes", "loopSnapMode", loopTimes, loopMode);
    factory.createSnapParameters ("gain.snapTimes", "gain.snapMode", sliceTimes, sliceMode);
    // The name merely begins with "loopSnapMode", which shows that a matching prefix is not enough
    // to get "Off".
    factory.createSnapParameters ("x", "loopSnapMode2", nearTimes, nearMode);

    const std::vector<int> expected{1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};
    auto modesOf = [] (tvnControllableAPI::Parameter& p)
    {
        std::vector<int> out;
        for (auto* v : p.getValueList ()->getItems ())
            out.push_back (v->getAsInt ());
        return out;
    };
    EXPECT_EQ (modesOf (*sliceMode), expected);
    EXPECT_EQ (modesOf (*nearMode), expected);
    auto withOff = expected;
    withOff.push_back (1024);
    EXPECT_EQ (modesOf (*loopMode), withOff);
    EXPECT_EQ (loopMode->getValueList ()->getItem (12)->toString (), "Off");

    loopMode->getValue ()->setAsInt (1024);
    // "Off" is still a grid, of 1024 steps.
    EXPECT_EQ (gridOf (*loopTimes).size (), 1025u);
}

TEST (SnapGrid, ModeTextConversion)
{
    const SnapModeValueConverter converter;
    struct Case
    {
        const char* text;
        int status;
        int value;
    };
    // The value -7 marks an output left untouched by a failed conversion. In "2/8x" only the 8
    // counts: the numerator and the trailing letter are ignored.
    const Case cases[] = {
        {"1/16", 0, 16},  {"Off", 0, 1024}, {"1/3", 0, 3},
        {"2/8x", 0, 8},   {"1/0", 1, -7},   {"16", 1, -7},
        {"x/abc", 1, -7}, {"1/-4", 1, -7},  {"1/99999999999", 1, -7},
    };
    for (const auto& c : cases)
    {
        int out = -7;
        // Any nonzero status counts as failure, so it is folded to 1.
        EXPECT_EQ (converter.textToInt (c.text, out) == 0 ? 0 : 1, c.status) << c.text;
        EXPECT_EQ (out, c.value) << c.text;
    }

    const std::pair<int, const char*> texts[] = {
        {1024, "Off"}, {3, "1/3"}, {16, "1/16"}, {-2, "1/-2"}};
    for (const auto& [value, text] : texts)
    {
        juce::String out;
        EXPECT_EQ (converter.intToText (value, out), 0);
        EXPECT_EQ (out, text);
    }
}

TEST (SnapGrid, BadTextKeepsTheModeAndItsGrid)
{
    SnapParameterFactory factory;
    SnapPair pair (factory, "s");
    EXPECT_EQ (pair.mode->getValue ()->setFromString ("1/4"), 0);
    EXPECT_EQ (pair.mode->getValue ()->getAsInt (), 4);
    for (const char* bad : {"1/0", "16", "x/abc"})
    {
        EXPECT_NE (pair.mode->getValue ()->setFromString (bad), 0) << bad;
        EXPECT_EQ (pair.mode->getValue ()->getAsInt (), 4) << bad;
        EXPECT_EQ (gridOf (*pair.times).size (), 5u);
    }
    EXPECT_EQ (pair.mode->getValue ()->toString (), "1/4");
    EXPECT_EQ (pair.mode->getValue ()->setFromString ("Off"), 0);
    EXPECT_EQ (pair.mode->getValue ()->getAsInt (), 1024);
}
