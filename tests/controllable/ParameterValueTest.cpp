/*
 * Checks what a parameter's value objects do with the data they are given: converting, clamping,
 * matching against choices, refusing and reporting. The fixture owns one fresh type of each kind
 * and one shared listener. Parameters built through its own helper are watched by that listener,
 * while those built directly with makeParameter are not, so a test picks the helper when it counts
 * reports. A typical test writes through a setter, then reads back the datum, the returned status
 * (0 for success) and the number of reports. Many tables run their rows against one parameter, so
 * a row starts from what the row before it left behind.
 */
#include "controllable/api/ValueRole.h"
#include "controllable/api/ValueStatus.h"
#include "controllable/lib/FloatParameterValue.h"
#include "controllable/lib/LogarithmicValueModifier.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterTypeString.h"
#include "controllable/lib/StringParameterValue.h"
#include "tests/controllable/ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <limits>

using namespace tvnControllableLib;
using tvnControllableAPI::ParameterDef;
using tvnControllableAPI::ParameterValue;
namespace ValueStatus = tvnControllableAPI::ValueStatus;
using sonivo::test::makeParameter;
using sonivo::test::RecordingListener;

namespace
{
/** Parameters of fresh types, with a direct listener that counts the change reports. */
class ParameterValues : public ::testing::Test
{
protected:
    // Attaches the shared listener before handing the parameter out, so whatever the test changes
    // afterwards is counted. The array keeps its own reference, which lets the parameter outlive
    // the test's local pointer until TearDown has detached the listener.
    juce::ReferenceCountedObjectPtr<ParameterDef> make (tvnControllableAPI::ParameterType& type, const char* name)
    {
        auto parameter = makeParameter (type, name);
        parameter->addListener (&reports, true);
        watched.add (parameter.get());
        return parameter;
    }

    void TearDown() override
    {
        // Runs while the listener still exists, because fixture members are destroyed after
        // TearDown. The second argument matches the one used when the listener was added.
        for (auto* parameter : watched)
            parameter->removeListener (&reports, true);
    }

    const ParameterTypeFloat::Ptr floatType { new ParameterTypeFloat() };
    const ParameterTypeInt::Ptr intType { new ParameterTypeInt() };
    const ParameterTypeBool::Ptr boolType { new ParameterTypeBool() };
    const ParameterTypeString::Ptr stringType { new ParameterTypeString() };
    // One count for all parameters built with make, so a test with two of them sees a running
    // total. Tests with a longer set-up note the count first and compare against that.
    RecordingListener reports;
    // Declared after the listener and therefore released before it, since members are destroyed in
    // reverse order.
    juce::ReferenceCountedArray<tvnControllableAPI::Parameter> watched;
};
} // namespace

TEST_F (ParameterValues, NewParametersHoldTheInitialDatumOfTheirType)
{
    struct Case
    {
        tvnControllableAPI::ParameterType* type;
        const char* text;
        int choiceIndex; // a text value changed from "0" to "" while initialised, and found no choice
    };
    // The last column matters for the string row: its choice index is -1 where the other types
    // have 0, although no choice list has been filled by the test.
    const Case cases[] = { { floatType.get(), "0", 0 }, { intType.get(), "0", 0 }, { boolType.get(), "false", 0 }, { stringType.get(), "", -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto parameter = makeParameter (*c.type, "p");
        auto* value = parameter->getValue();
        EXPECT_FALSE (value->isUnset());
        EXPECT_EQ (value->toString(), c.text);
        EXPECT_EQ (value->getAsDouble(), 0.0);
        EXPECT_EQ (value->getChoiceIndex(), c.choiceIndex);
        EXPECT_EQ (value->getRole(), tvnControllableAPI::ValueRole::current);
        // Numbers and texts start without a minimum. The bool type is let through here because its
        // bounds are set from the start, which a separate test below pins down.
        EXPECT_TRUE (parameter->getMinimum()->isUnset() || c.type == boolType.get());
        EXPECT_EQ (parameter->getValueList()->size(), 0);
        // Compared as pointers: a new parameter uses the very converter object its type hands out,
        // not one of its own.
        EXPECT_EQ (parameter->getConverter(), c.type->getDefaultConverter());
        EXPECT_EQ (parameter->getModifier(), nullptr);
    }
}

TEST_F (ParameterValues, AStringValueStartsAsTheTextZeroAndIsInitialisedToEmptyText)
{
    auto parameter = makeParameter (*stringType, "s");
    // Builds a value beside the one the parameter already holds, to see the state before
    // initialisation. createValue leaves it unset with the datum "0", while createInitialisedValue
    // below yields a set value with empty text.
    ParameterValue::Ptr fresh (stringType->createValue (parameter.get(), tvnControllableAPI::ValueRole::current));
    EXPECT_TRUE (fresh->isUnset());
    // Casting to a reference throws if the type ever creates another class of value, so a wrong
    // class fails the test instead of leading to a null access.
    EXPECT_EQ (dynamic_cast<StringParameterValue&> (*fresh).getRaw(), "0");
    EXPECT_EQ (fresh->toString(), "0"); // a text value shows its datum even while unset

    ParameterValue::Ptr initialised (stringType->createInitialisedValue (parameter.get(), tvnControllableAPI::ValueRole::current));
    EXPECT_FALSE (initialised->isUnset());
    EXPECT_EQ (initialised->toString(), "");
}

TEST_F (ParameterValues, NumbersAreClampedMinimumFirstSoTheMaximumWinsWhenTheyCross)
{
    // The casts give both entries the same pointer type, without which the braced list has no
    // single element type to deduce.
    for (auto* type : { (tvnControllableAPI::ParameterType*) floatType.get(), (tvnControllableAPI::ParameterType*) intType.get() })
    {
        SCOPED_TRACE (type->isFloat() ? "float" : "int");
        auto parameter = makeParameter (*type, "p");
        parameter->getMinimum()->setAsDouble (0.0);
        parameter->getMaximum()->setAsDouble (1.0);

        // Inside the normal range 0 to 1 the order of the two clamps does not show: 2.0 becomes
        // 1.0 and -3.0 becomes 0.0. It shows further down, once the minimum has been moved above
        // the maximum.
        parameter->getValue()->setAsDouble (2.0);
        EXPECT_EQ (parameter->getValue()->getAsDouble(), 1.0);
        parameter->getValue()->setAsDouble (-3.0);
        EXPECT_EQ (parameter->getValue()->getAsDouble(), 0.0);

        // Bounds are not clamped against themselves.
        parameter->getMinimum()->setAsDouble (5.0);
        EXPECT_EQ (parameter->getMinimum()->getAsDouble(), 5.0);
        // With minimum 5 and maximum 1, 0.0 is first raised to 5 and then lowered to 1. Clamping
        // in the other order would end at 5, so swapping the two steps changes the stored result.
        parameter->getValue()->setAsDouble (0.0);
        EXPECT_EQ (parameter->getValue()->getAsDouble(), 1.0);

        // The default is clamped like the current value.
        parameter->getDefaultValue()->setAsDouble (9.0);
        EXPECT_EQ (parameter->getDefaultValue()->getAsDouble(), 1.0);
    }
}

TEST_F (ParameterValues, TextIsClampedByCodePointOrderAlsoForTheBoundsThemselves)
{
    auto parameter = makeParameter (*stringType, "s");
    parameter->getMinimum()->setFromString ("b");
    parameter->getMaximum()->setFromString ("m");

    struct Case
    {
        const char* in;
        const char* stored;
    };
    // Order goes by code point, not by alphabet: "B" (66) comes before "b" (98) and is raised to
    // "b". "mm" is longer than "m" and so sorts after it, which lowers it to "m". A text equal to
    // a bound stays as it is.
    const Case cases[] = { { "a", "b" }, { "c", "c" }, { "z", "m" }, { "B", "b" }, { "mm", "m" }, { "b", "b" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        parameter->getValue()->setFromString (c.in);
        EXPECT_EQ (parameter->getValue()->toString(), c.stored);
    }

    // Here texts differ from numbers, whose bounds were stored unclamped in the test above.
    parameter->getMaximum()->setFromString ("a"); // below the minimum: raised to it
    EXPECT_EQ (parameter->getMaximum()->toString(), "b");
}

TEST_F (ParameterValues, IntValuesRoundHalvesToEvenAndReadTheLeadingIntegerOfTexts)
{
    auto parameter = make (*intType, "i");
    struct Case
    {
        double in;
        int stored;
    };
    // A tie goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, and -0.5 gives 0. 2.51 is
    // no tie and goes to the nearer 3.
    const Case cases[] = { { 2.5, 2 }, { 3.5, 4 }, { -0.5, 0 }, { 2.51, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        parameter->getValue()->setAsDouble (c.in);
        EXPECT_EQ (parameter->getValue()->getAsInt(), c.stored);
    }
    // Text takes another path than a double: the integer at its start is read and the rest
    // dropped, so "7.9" gives 7 where rounding would give 8.
    parameter->getValue()->setFromString ("7.9");
    EXPECT_EQ (parameter->getValue()->getAsInt(), 7);
    parameter->getValue()->setAsBool (true);
    EXPECT_EQ (parameter->getValue()->toString(), "1");
}

TEST_F (ParameterValues, BoolValuesReadTheTrueTextsAndNumbersAboveHalf)
{
    auto parameter = make (*boolType, "b");
    auto* value = parameter->getValue();
    struct Case
    {
        const char* text;
        bool stored;
    };
    // Case does not matter for the accepted words, but abbreviations such as "y" are not accepted.
    // Text does not follow the numeric rule either: "2" is above one half and still reads as
    // false.
    const Case cases[] = { { "YES", true }, { "2", false }, { "On", true }, { "y", false }, { "1.0", true },
                           { "", false },    { "True", true }, { "off", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        value->setFromString (c.text);
        EXPECT_EQ (value->getAsBool(), c.stored);
        EXPECT_EQ (value->toString(), c.stored ? "true" : "false");
    }
    // The limit itself counts as false: 0.5 stays false and 0.51 turns true.
    value->setAsDouble (0.5);
    EXPECT_FALSE (value->getAsBool());
    value->setAsDouble (0.51);
    EXPECT_TRUE (value->getAsBool());
    // An int is not measured against one half, or -4 would be false.
    value->setAsInt (-4);
    EXPECT_TRUE (value->getAsBool());
}

TEST_F (ParameterValues, ABoolParameterHasChoicesFalseTrueAndBothBoundsFalseWithoutBeingClamped)
{
    auto parameter = make (*boolType, "b");
    auto* choices = parameter->getChoices();
    // Asserted rather than expected, because the next lines dereference the two items.
    ASSERT_EQ (choices->size(), 2);
    EXPECT_FALSE (choices->getItem (0)->getAsBool());
    EXPECT_TRUE (choices->getItem (1)->getAsBool());
    EXPECT_FALSE (parameter->getMinimum()->isUnset());
    EXPECT_FALSE (parameter->getMaximum()->isUnset());
    EXPECT_FALSE (parameter->getMaximum()->getAsBool());

    // The maximum is set and false, so clamping like a number would force this back to false.
    // Reading true, with index 1 in the list of false and true, shows that a bool ignores its
    // bounds.
    parameter->getValue()->setAsBool (true);
    EXPECT_TRUE (parameter->getValue()->getAsBool());
    EXPECT_EQ (parameter->getValue()->getChoiceIndex(), 1);
}

TEST_F (ParameterValues, OnlyRealChangesAreReported)
{
    auto parameter = make (*floatType, "f");
    auto* value = parameter->getValue();

    // A new float is already set to 0, so writing 0 changes neither the datum nor the unset state
    // and nothing is reported.
    value->setAsDouble (0.0); // the datum it already holds
    EXPECT_EQ (reports.count(), 0);
    value->setAsDouble (0.25);
    EXPECT_EQ (reports.count(), 1);
    value->setAsDouble (0.25);
    EXPECT_EQ (reports.count(), 1);

    // The same listener goes on counting: one report from the float above, one for "abc" and one
    // for "ABC", which makes three. The repeated "abc" adds none, while a change of case alone is
    // a change.
    auto text = make (*stringType, "t");
    text->getValue()->setFromString ("abc");
    text->getValue()->setFromString ("abc");
    text->getValue()->setFromString ("ABC");
    EXPECT_EQ (reports.count(), 3);
}

TEST_F (ParameterValues, NonFiniteNumbersAreRefusedWhateverTheRoleAndPathAndNothingIsReported)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto parameter = make (*floatType, "f");
    parameter->getMinimum()->setAsDouble (-1.0);
    parameter->getMaximum()->setAsDouble (1.0);
    parameter->getDefaultValue()->setAsDouble (0.125);
    parameter->getValue()->setAsDouble (0.5);
    parameter->getValueList()->addDouble (0.75);
    parameter->getChoices()->addDouble (0.25);

    // Every value object of the parameter, and every way a number reaches one.
    const std::function<int (ParameterValue&)> writes[] = {
        [&] (ParameterValue& v) { return v.setAsDouble (nan); },
        [&] (ParameterValue& v) { return v.setAsDouble (inf); },
        [&] (ParameterValue& v) { return v.setAsDouble (-inf); },
        [] (ParameterValue& v) { return v.setFromString ("nan"); },
        [] (ParameterValue& v) { return v.setFromString ("-inf"); },
        [] (ParameterValue& v) { return v.setFromString ("1e999"); },
    };
    // The pointers are borrowed. The parameter and its two lists keep the objects alive throughout
    // the loop, so nothing here may replace a list or remove an item.
    ParameterValue* targets[] = { parameter->getValue(),
                                  parameter->getDefaultValue(),
                                  parameter->getMinimum(),
                                  parameter->getMaximum(),
                                  parameter->getValueList()->getItem (0).get(),
                                  parameter->getChoices()->getItem (0).get() };
    // Taken after the set-up, whose own writes may have been reported.
    const int before = reports.count();
    for (auto* target : targets)
    {
        // Each of the six targets meets all six writes. The datum is read once per target and has
        // to survive the whole inner loop, so a write that is refused but still leaves a trace is
        // caught.
        const double held = target->getAsDouble();
        for (size_t w = 0; w < std::size (writes); ++w)
        {
            SCOPED_TRACE ("role " + juce::String (target->getRole()) + ", write "
                          + juce::String ((int) w));
            EXPECT_EQ (writes[w] (*target), ValueStatus::notFinite);
            EXPECT_EQ (target->getAsDouble(), held);
        }
    }
    EXPECT_EQ (reports.count(), before);

    // Past the range is a number like any other: clamped, and reported.
    EXPECT_EQ (parameter->getValue()->setAsDouble (1e300), 0);
    // Refusal is about being finite, not about size. 1e300 and -1e308 both fit in a double, so
    // they pass that check and end at the bounds 1 and -1, with one report each.
    EXPECT_EQ (parameter->getValue()->getAsDouble(), 1.0);
    EXPECT_EQ (parameter->getValue()->setFromString ("-1e308"), 0);
    EXPECT_EQ (parameter->getValue()->getAsDouble(), -1.0);
    EXPECT_EQ (reports.count(), before + 2);
}

TEST_F (ParameterValues, AModifierMappingThatOverflowsIsRefused)
{
    // A gain shown in decibels: 10^(dB / 20) overflows for a few thousand dB.
    auto parameter = make (*floatType, "gain");
    parameter->setModifier (new LogarithmicValueModifier (10.0, 20.0, 1.0));
    // The comparison further down uses the value read back rather than -6.0, so rounding in the
    // logarithmic mapping cannot disturb it.
    parameter->getValue()->setAsDouble (-6.0);
    const double held = parameter->getValue()->getAsDouble();
    const int before = reports.count();

    // The input 7000 is finite, but 10^(7000 / 20) is 10^350, beyond the double limit of about
    // 1.8e308. The check therefore has to cover the mapped result and not just the argument.
    EXPECT_EQ (parameter->getValue()->setAsDouble (7000.0), ValueStatus::notFinite);
    EXPECT_EQ (parameter->getValue()->getAsDouble(), held);
    EXPECT_EQ (reports.count(), before);
    EXPECT_EQ (parameter->getValue()->setAsDouble (6000.0), 0); // 1e300 still fits
}

TEST_F (ParameterValues, IntsSetFromHugeNumbersSaturateAndFromNonFiniteOnesAreRefused)
{
    auto parameter = make (*intType, "i");
    parameter->getValue()->setAsInt (5);
    struct Case
    {
        double in;
        int status;
        int stored;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The order of the rows matters. The fourth stores 3, and the three refused rows after it
    // expect that 3 to be still there. 2147483647.4 needs no saturation, as it rounds down to the
    // largest int.
    const Case cases[] = { { 1e300, 0, std::numeric_limits<int>::max() },
                           { -1e300, 0, std::numeric_limits<int>::min() },
                           { 2147483647.4, 0, 2147483647 },
                           { 3, 0, 3 },
                           { std::numeric_limits<double>::quiet_NaN(), ValueStatus::notFinite, 3 },
                           { inf, ValueStatus::notFinite, 3 },
                           { -inf, ValueStatus::notFinite, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        EXPECT_EQ (parameter->getValue()->setAsDouble (c.in), c.status);
        EXPECT_EQ (parameter->getValue()->getAsInt(), c.stored);
    }
    // Bounds clamp what saturated.
    parameter->getMaximum()->setAsInt (100);
    // Saturation comes first and the clamp second: 1e300 becomes the largest int and then 100. The
    // long digit string in the next write ends at the same bound.
    parameter->getValue()->setAsDouble (1e300);
    EXPECT_EQ (parameter->getValue()->getAsInt(), 100);
    parameter->getValue()->setFromString ("99999999999999999999999");
    EXPECT_EQ (parameter->getValue()->getAsInt(), 100);
}

TEST_F (ParameterValues, ClearingMarksTheValueUnsetKeepsTheDatumAndReports)
{
    auto parameter = make (*floatType, "f");
    auto* value = parameter->getValue();
    value->setAsDouble (0.75);
    const int before = reports.count();

    // Clearing flips the state to unset without touching the number. That is why the text turns
    // empty while getAsDouble still returns 0.75, and why code that reads the number must ask
    // isUnset separately.
    EXPECT_EQ (value->clear(), 0);
    EXPECT_EQ (reports.count(), before + 1);
    EXPECT_TRUE (value->isUnset());
    EXPECT_EQ (value->toString(), ""); // the default converter's unset text
    EXPECT_EQ (value->getAsDouble(), 0.75);

    // Storing the datum it already holds sets the value again, without a report.
    value->setAsDouble (0.75);
    EXPECT_FALSE (value->isUnset());
    EXPECT_EQ (reports.count(), before + 1);

    // Assigning an unset value clears.
    auto other = makeParameter (*intType, "i");
    // This parameter comes from makeParameter, so clearing it does not add to the count.
    other->getValue()->clear();
    value->assign (*other->getValue());
    EXPECT_TRUE (value->isUnset());
}

TEST_F (ParameterValues, AssignConvertsByTheReceivingParametersType)
{
    auto source = makeParameter (*floatType, "f");
    source->getValue()->setAsDouble (2.5);

    auto asInt = makeParameter (*intType, "i");
    auto asText = makeParameter (*stringType, "s");
    auto asBool = makeParameter (*boolType, "b");
    // The source holds 2.5 and each receiver applies its own rule: the int rounds the tie to the
    // even 2, the text becomes "2.5", and the bool is true because 2.5 is above one half.
    asInt->getValue()->assign (*source->getValue());
    asText->getValue()->assign (*source->getValue());
    asBool->getValue()->assign (*source->getValue());
    EXPECT_EQ (asInt->getValue()->getAsInt(), 2);
    EXPECT_EQ (asText->getValue()->toString(), "2.5");
    EXPECT_TRUE (asBool->getValue()->getAsBool());
}

TEST_F (ParameterValues, FloatChoicesMatchWithinTheToleranceAndOtherTypesExactly)
{
    auto parameter = make (*floatType, "f");
    for (double choice : { 0.25, 0.5, 1.0 })
        parameter->getChoices()->addDouble (choice);

    struct Case
    {
        double value;
        int index;
    };
    // The rows bracket the tolerance: a distance of 5e-8 still matches 0.25, while 2e-7 does not.
    // 0.6 gets -1 and not the index of its nearest choice, since finding the nearest is left to
    // snapToNearestChoice.
    const Case cases[] = { { 0.5 + 1e-10, 1 }, { 0.6, -1 }, { 1.0, 2 }, { 0.25 - 5e-8, 0 }, { 0.25 + 2e-7, -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        parameter->getValue()->setAsDouble (c.value);
        EXPECT_EQ (parameter->getValue()->getChoiceIndex(), c.index);
    }

    auto text = make (*stringType, "s");
    text->getChoices()->addString ("Low");
    text->getChoices()->addString ("High");
    text->getValue()->setFromString ("high");
    EXPECT_EQ (text->getValue()->getChoiceIndex(), -1);
    text->getValue()->setFromString ("High");
    EXPECT_EQ (text->getValue()->getChoiceIndex(), 1);
}

TEST_F (ParameterValues, ReplacingTheChoicesRecomputesTheChoiceIndexes)
{
    auto parameter = make (*intType, "i");
    parameter->getValue()->setAsInt (3);
    parameter->getValueList()->addInt (5);
    // With an empty choice list there is nothing to match, so the index is -1.
    EXPECT_EQ (parameter->getValue()->getChoiceIndex(), -1);

    // The new list is filled before it is handed over, and the count is taken after that, so the
    // single report expected below belongs to the replacement alone.
    tvnControllableAPI::ParameterValueList::Ptr newChoices (intType->createValueList (parameter.get(), tvnControllableAPI::ValueRole::choices));
    for (int choice : { 5, 4, 3 })
        newChoices->addInt (choice);
    const int before = reports.count();
    parameter->getChoices()->replaceWith (newChoices.get());

    EXPECT_EQ (parameter->getChoices(), newChoices.get());
    // The index is the position in the new list 5, 4, 3, so the value 3 gets 2 and the value
    // list's item 5 gets 0. Both are recomputed by the replacement, without a new write to either
    // value.
    EXPECT_EQ (parameter->getValue()->getChoiceIndex(), 2);
    EXPECT_EQ (parameter->getValueList()->getItem (0)->getChoiceIndex(), 0);
    EXPECT_EQ (reports.count(), before + 1);
}

TEST_F (ParameterValues, SnappingAFloatSetsTheNearestChoice)
{
    auto parameter = make (*floatType, "f");
    for (double choice : { 0.0, 0.5, 1.0 })
        parameter->getChoices()->addDouble (choice);
    // 0.7 is 0.2 away from 0.5 and 0.3 away from 1.0, so it snaps down. Snapping changes the
    // stored number as well as the index.
    parameter->getValue()->setAsDouble (0.7);
    EXPECT_EQ (parameter->getValue()->snapToNearestChoice(), 0);
    EXPECT_EQ (parameter->getValue()->getAsDouble(), 0.5);
    EXPECT_EQ (parameter->getValue()->getChoiceIndex(), 1);
}

TEST_F (ParameterValues, AFailingConverterLeavesTheValueUnchangedAndUnreported)
{
    // Overrides just the step from text to number and returns a status of its own. Setting a float
    // from text goes through this step, and the caller must get the 7 back unaltered.
    struct Refusing : public DefaultValueConverter
    {
        int textToDouble (const juce::String&, double&) const override { return 7; }
    };
    auto parameter = make (*floatType, "f");
    parameter->getValue()->setAsDouble (0.5);
    // Counted before the converter is exchanged, so the final comparison also requires that the
    // exchange itself reports nothing.
    const int before = reports.count();
    parameter->setConverter (new Refusing());

    EXPECT_EQ (parameter->getValue()->setFromString ("0.9"), 7);
    EXPECT_EQ (parameter->getValue()->getAsDouble(), 0.5);
    EXPECT_EQ (reports.count(), before);
}
