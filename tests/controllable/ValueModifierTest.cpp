/*
 * Checks the modifiers that sit between the number a parameter stores and the number its callers
 * see. Reading maps stored to shown and writing maps shown to stored, so a gain kept as a linear
 * factor appears in decibels. The first tests call the modifiers directly, with a null first
 * argument; the last two attach them to parameters and compare getRaw() with what the ordinary
 * getters return.
 */
#include "controllable/lib/InversionValueModifier.h"
#include "controllable/lib/LogarithmicValueModifier.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/BoolParameterValue.h"
#include "controllable/lib/FloatParameterValue.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "tests/controllable/ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tvnControllableLib;

namespace
{
// The audio chain's gain modifier: a linear factor shown in decibels.
juce::ReferenceCountedObjectPtr<LogarithmicValueModifier> makeGainModifier()
{
    // The arguments are base, factor and reference: reading gives 20 * log10 (x / 1), writing
    // gives 1 * 10^(y / 20).
    return new LogarithmicValueModifier (10.0, 20.0, 1.0);
}
} // namespace

TEST (LogarithmicValueModifier, MapsLinearGainToDecibelsAndBackAtTheSamplePoints)
{
    const auto gain = makeGainModifier();
    struct Case
    {
        double linear;
        double decibels;
        double tolerance;
    };
    // Halving or doubling the factor moves the result by 20 * log10 (2), about 6.02 dB. The floor
    // keeps the logarithm finite: 20 * log10 (1e-16) is about -320.
    const Case reads[] = {
        { 1.0, 0.0, 1e-12 },
        { 0.5, -6.0205999132796239, 1e-9 },
        { 2.0, 6.0205999132796239, 1e-9 },
        { 10.0, 20.0, 1e-12 },
        { 0.0, -319.99999985, 1e-6 },  // floored at the single-precision 1e-16
        { -1.0, -319.99999985, 1e-6 }, // negative inputs meet the same floor
    };
    for (const auto& c : reads)
    {
        SCOPED_TRACE (c.linear);
        double out = 12345.0;
        EXPECT_EQ (gain->readDouble (nullptr, c.linear, out), 0);
        EXPECT_NEAR (out, c.decibels, c.tolerance);
    }

    double linear = 0.0;
    // The input is rounded to four decimals, so the result only comes close to 0.5 and needs the
    // wider tolerance.
    EXPECT_EQ (gain->writeDouble (nullptr, -6.0206, linear), 0);
    EXPECT_NEAR (linear, 0.5, 1e-5);
    gain->writeDouble (nullptr, 0.0, linear);
    EXPECT_DOUBLE_EQ (linear, 1.0);
}

TEST (LogarithmicValueModifier, MapsIntsWithoutFloorAndRoundsHalvesToEven)
{
    const auto gain = makeGainModifier();
    struct Case
    {
        int in;
        int read;
    };
    // 20 * log10 (x): 1 -> 0, 2 -> 6.02, 10 -> 20, 0 and below -> 0
    const Case cases[] = { { 0, 0 }, { -5, 0 }, { 1, 0 }, { 2, 6 }, { 10, 20 }, { 100, 40 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        int out = -99;
        EXPECT_EQ (gain->readInt (nullptr, c.in, out), 0);
        EXPECT_EQ (out, c.read);
    }

    int written = 0;
    gain->writeInt (nullptr, 20, written);
    EXPECT_EQ (written, 10);
    gain->writeInt (nullptr, 6, written); // 10^(6/20) = 1.995
    EXPECT_EQ (written, 2);

    // reference x 2^0 is the reference itself: 2.5 and 3.5 round to the even neighbours.
    LogarithmicValueModifier (2.0, 1.0, 2.5).writeInt (nullptr, 0, written);
    EXPECT_EQ (written, 2);
    LogarithmicValueModifier (2.0, 1.0, 3.5).writeInt (nullptr, 0, written);
    EXPECT_EQ (written, 4);
}

TEST (LogarithmicValueModifier, CopiesTextAndBools)
{
    const auto gain = makeGainModifier();
    juce::String text;
    gain->readString (nullptr, "abc", text);
    EXPECT_EQ (text, "abc");
    bool flag = false;
    gain->writeBool (nullptr, true, flag);
    EXPECT_TRUE (flag);
}

// The reciprocal and the logical not are each their own inverse, so reading and writing use the
// same mapping: 4.0 gives 0.25 one way, and 0.25 gives 4.0 the other.
TEST (InversionValueModifier, InvertsDoublesAndNegatesBoolsButCopiesIntsAndText)
{
    const InversionValueModifier inversion;
    double d = 0.0;
    inversion.readDouble (nullptr, 4.0, d);
    EXPECT_DOUBLE_EQ (d, 0.25);
    inversion.writeDouble (nullptr, 0.25, d);
    EXPECT_DOUBLE_EQ (d, 4.0);

    bool b = true;
    inversion.readBool (nullptr, true, b);
    EXPECT_FALSE (b);
    inversion.writeBool (nullptr, false, b);
    EXPECT_TRUE (b);

    int i = 0;
    inversion.readInt (nullptr, 7, i);
    EXPECT_EQ (i, 7);
    inversion.writeInt (nullptr, 7, i);
    EXPECT_EQ (i, 7);

    juce::String text;
    inversion.writeString (nullptr, "x", text);
    EXPECT_EQ (text, "x");
}

TEST (ValueModifierImpl, AppliesToBoundsUnlessASubclassSaysOtherwise)
{
    // Overriding this one answer shows that appliesTo() heeds it for the minimum and maximum
    // alone; the value and the default value stay modified.
    struct NotForBounds : public ValueModifierImpl
    {
        bool appliesToBounds() const override { return false; }
    };
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    auto parameter = sonivo::test::makeParameter (*type, "p");
    const ValueModifierImpl plain;
    const NotForBounds notForBounds;

    EXPECT_TRUE (plain.appliesTo (*parameter->getMinimum()));
    EXPECT_TRUE (notForBounds.appliesTo (*parameter->getValue()));
    EXPECT_TRUE (notForBounds.appliesTo (*parameter->getDefaultValue()));
    EXPECT_FALSE (notForBounds.appliesTo (*parameter->getMinimum()));
    EXPECT_FALSE (notForBounds.appliesTo (*parameter->getMaximum()));
}

TEST (ValueModifier, IsAppliedByValuesSoThatClampingHappensInTheOuterDomain)
{
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    auto gain = sonivo::test::makeParameter (*type, "gain");
    // The modifier is set before the bounds, so the bounds are given in decibels: -60 is stored as
    // 10^(-60 / 20) = 0.001 and 6 as about 1.995. The pointer comes from a temporary owner, so the
    // modifier outlives this statement only through a reference held by the parameter.
    gain->setModifier (makeGainModifier().get());
    gain->getMinimum()->setAsDouble (-60.0);
    gain->getMaximum()->setAsDouble (6.0);

    // Bounds are stored linear and read back in decibels.
    EXPECT_NEAR (gain->getMaximum()->getAsDouble(), 6.0, 1e-9);

    auto* value = gain->getValue();
    ASSERT_EQ (value->setAsDouble (-6.0205999132796239), 0);
    // The cast reaches getRaw(), which returns the stored number without passing it through the
    // modifier.
    auto* typed = dynamic_cast<FloatParameterValue*> (value);
    ASSERT_NE (typed, nullptr);
    EXPECT_NEAR (typed->getRaw(), 0.5, 1e-12);
    EXPECT_NEAR (value->getAsDouble(), -6.0206, 1e-4);

    value->setAsDouble (12.0); // clamped to +6 dB before it is stored
    // About 1.995. Without the clamp, 12 dB would have been stored as about 3.98.
    EXPECT_NEAR (typed->getRaw(), std::pow (10.0, 6.0 / 20.0), 1e-9);

    value->setAsDouble (-200.0); // clamped to -60 dB
    EXPECT_NEAR (typed->getRaw(), 0.001, 1e-12);
    // Text is made from the shown decibels, not from the stored 0.001.
    EXPECT_EQ (value->toString(), "-60");
}

TEST (ValueModifier, InversionOnAFloatAndABoolParameterStoresTheInverseAndShowsTheOriginal)
{
    const ParameterTypeFloat::Ptr floatType (new ParameterTypeFloat());
    auto speed = sonivo::test::makeParameter (*floatType, "speed");
    speed->setModifier (new InversionValueModifier());
    speed->getValue()->setAsDouble (4.0);
    // Writing 4.0 stores 1 / 4.0 = 0.25, and reading inverts it again. Both numbers are exact in
    // binary, so no rounding creeps in.
    EXPECT_DOUBLE_EQ (dynamic_cast<FloatParameterValue*> (speed->getValue())->getRaw(), 0.25);
    EXPECT_DOUBLE_EQ (speed->getValue()->getAsDouble(), 4.0);

    const ParameterTypeBool::Ptr boolType (new ParameterTypeBool());
    auto bypass = sonivo::test::makeParameter (*boolType, "bypass");
    bypass->setModifier (new InversionValueModifier());
    bypass->getValue()->setAsBool (true);
    // The bool makes the same round trip: true is stored as false, and both the getter and the
    // text show true.
    EXPECT_FALSE (dynamic_cast<BoolParameterValue*> (bypass->getValue())->getRaw());
    EXPECT_TRUE (bypass->getValue()->getAsBool());
    EXPECT_EQ (bypass->getValue()->toString(), "true");
}
