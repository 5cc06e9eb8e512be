/*
 * Goes through a table of the eight shared type instances, four kinds in a plain and a volatile
 * form, and checks that each answers to its own kind only, creates parameters that point back to
 * it and has a converter of its own.
 */
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterTypeString.h"
#include "tests/controllable/ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace tvnControllableLib;

TEST (ParameterType, TheEightProcessWideTypesEachHaveOneKindAndTheirOwnState)
{
    struct Case
    {
        tvnControllableAPI::ParameterType* type;
        const char* kind;
        bool isVolatile;
    };
    const Case cases[] = {
        { ParameterTypeFloat::instance.get(), "float", false },   { ParameterTypeString::instance.get(), "string", false },
        { ParameterTypeInt::instance.get(), "int", false },       { ParameterTypeBool::instance.get(), "bool", false },
        { ParameterTypeFloat::volatileInstance.get(), "float", true }, { ParameterTypeString::volatileInstance.get(), "string", true },
        { ParameterTypeInt::volatileInstance.get(), "int", true },     { ParameterTypeBool::volatileInstance.get(), "bool", true },
    };
    // Held as plain addresses, so that converters of different kinds can be compared. Two types
    // sharing one would collapse into a single entry and leave fewer than eight.
    std::set<void*> converters;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.kind) + (c.isVolatile ? " volatile" : ""));
        // Ends the test on a null instance, since the checks below dereference it.
        ASSERT_NE (c.type, nullptr);
        const juce::String kind (c.kind);
        // Each row must match one query and fail the other three: for "int", isInt() is true and
        // the rest are false.
        EXPECT_EQ (c.type->isFloat(), kind == "float");
        EXPECT_EQ (c.type->isString(), kind == "string");
        EXPECT_EQ (c.type->isInt(), kind == "int");
        EXPECT_EQ (c.type->isBool(), kind == "bool");
        EXPECT_EQ (c.type->isVolatile(), c.isVolatile);
        EXPECT_EQ (c.type->getDefaultModifier(), nullptr);
        converters.insert (c.type->getDefaultConverter());

        auto parameter = sonivo::test::makeParameter (*c.type, "p");
        EXPECT_EQ (parameter->getType(), c.type);
        EXPECT_EQ (parameter->getName(), "p");
    }
    EXPECT_EQ (converters.size(), 8u);
}
