/*
 * Pins down how DefaultValueConverter translates between text, double, int and bool. Most tests
 * run one converter over a table of inputs and expected outputs, with SCOPED_TRACE naming the
 * failing row. Results come back through an out-parameter; where the return code is checked it is
 * 0, even for text that holds no number.
 */
#include "controllable/lib/DefaultValueConverter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using tvnControllableLib::DefaultValueConverter;

TEST (DefaultValueConverter, WritesDoublesInShortestGeneralFormWithSixSignificantDigits)
{
    struct Case
    {
        double value;
        const char* expected;
    };
    // The switch to an exponent depends on magnitude: 123456 fits six digits and stays plain,
    // while 1234567 becomes 1.23457e+06. At the small end 0.0001 stays plain and 0.00001 becomes
    // 1e-05.
    const Case cases[] = {
        { 0.0, "0" },           { 0.5, "0.5" },         { 1234567.0, "1.23457e+06" }, { 123456.0, "123456" },
        { 0.0001, "0.0001" },   { 0.00001, "1e-05" },   { -2.5, "-2.5" },             { 1.0 / 3.0, "0.333333" },
        { 100.0, "100" },       { 1e300, "1e+300" },
    };
    const DefaultValueConverter converter;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        juce::String text;
        EXPECT_EQ (converter.doubleToText (c.value, text), 0);
        EXPECT_EQ (text, c.expected);
    }
}

TEST (DefaultValueConverter, ReadsTheLeadingNumberOfATextAndZeroWhenThereIsNone)
{
    struct Case
    {
        const char* text;
        double asDouble;
        int asInt;
    };
    // Int parsing stops at a point or an exponent, so "1e3" is 1000 as a double but 1 as an int. A
    // number too large for int ends at INT_MAX instead of wrapping.
    const Case cases[] = {
        { "1.5", 1.5, 1 },       { "  -2.25dB", -2.25, -2 }, { "42", 42.0, 42 },   { "1e3", 1000.0, 1 },
        { "abc", 0.0, 0 },       { "", 0.0, 0 },            { "-7x", -7.0, -7 },  { "99999999999", 99999999999.0, INT_MAX },
    };
    const DefaultValueConverter converter;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // No row expects -1, so a conversion that leaves its output untouched fails.
        double d = -1.0;
        int i = -1;
        EXPECT_EQ (converter.textToDouble (c.text, d), 0);
        EXPECT_EQ (converter.textToInt (c.text, i), 0);
        EXPECT_DOUBLE_EQ (d, c.asDouble);
        EXPECT_EQ (i, c.asInt);
    }
}

TEST (DefaultValueConverter, RoundsDoublesToIntsWithHalvesToEven)
{
    struct Case
    {
        double value;
        int expected;
    };
    // The neighbours 2.4999 and 2.5001 show that only exact halves go to the even side.
    const Case cases[] = { { 2.5, 2 }, { 3.5, 4 }, { -2.5, -2 }, { 2.4999, 2 }, { 2.5001, 3 }, { 0.5, 0 }, { 1.5, 2 } };
    const DefaultValueConverter converter;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        int out = -99;
        EXPECT_EQ (converter.doubleToInt (c.value, out), 0);
        EXPECT_EQ (out, c.expected);
    }
}

TEST (DefaultValueConverter, ReadsOnlyTheFiveTrueTextsAsTrueIgnoringCase)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    // The whole text has to match: a leading space or the extra zero in "1.00" makes it false,
    // although "1.0" is true.
    const Case cases[] = {
        { "YES", true },    { "On", true },    { "1.0", true },  { "True", true },   { "true", true },
        { "1", true },      { "yEs", true },   { "2", false },   { "y", false },     { "", false },
        { "false", false }, { "0", false },    { "off", false }, { " true", false }, { "1.00", false },
    };
    const DefaultValueConverter converter;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Starting from the opposite value makes an unwritten output fail.
        bool out = ! c.expected;
        EXPECT_EQ (converter.textToBool (c.text, out), 0);
        EXPECT_EQ (out, c.expected);
    }
}

TEST (DefaultValueConverter, TurnsNumbersIntoBoolsAboveHalfOrWhenNonZero)
{
    const DefaultValueConverter converter;
    struct Case
    {
        double value;
        bool expected;
    };
    // The comparison is strictly above 0.5, so 0.5 itself is false. Comparisons with NaN are false
    // as well.
    const Case cases[] = { { 0.5, false }, { 0.51, true }, { -1.0, false }, { std::numeric_limits<double>::quiet_NaN(), false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        bool out = ! c.expected;
        converter.doubleToBool (c.value, out);
        EXPECT_EQ (out, c.expected);
    }

    // Ints follow another rule than doubles: -3 is true because it is not zero, whereas the double
    // -1.0 above is false.
    bool fromInt = false;
    converter.intToBool (-3, fromInt);
    EXPECT_TRUE (fromInt);
    converter.intToBool (0, fromInt);
    EXPECT_FALSE (fromInt);

    juce::String text;
    converter.boolToText (true, text);
    EXPECT_EQ (text, "true");
    converter.boolToText (false, text);
    EXPECT_EQ (text, "false");
}

TEST (DefaultValueConverter, ReturnsTheUnsetTextItWasMadeWith)
{
    EXPECT_EQ (DefaultValueConverter().getUnsetText(), "");
    EXPECT_EQ (DefaultValueConverter ("--").getUnsetText(), "--");
}
