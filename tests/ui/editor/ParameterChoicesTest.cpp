#include "controllable/lib/ParameterTypeString.h"
#include "ui/editor/ParameterChoices.h"

#include <gtest/gtest.h>

namespace
{
/** A string parameter with the given choices and value list. */
tvnControllableAPI::Parameter::Ptr makeChoiceParameter (const juce::StringArray& choices,
                                                       const juce::StringArray& valueList)
{
    tvnControllableAPI::Parameter::Ptr p =
        tvnControllableLib::ParameterTypeString::instance->createParameter ("choice");
    for (const auto& c : choices)
        p->getChoices ()->addString (c);
    for (const auto& v : valueList)
        p->getValueList ()->addString (v);
    return p;
}

juce::StringArray textsOf (tvnControllableAPI::ParameterValueList& list)
{
    juce::StringArray out;
    for (auto* item : list.getItems ())
        out.add (item->toString ());
    return out;
}

TEST (OfferedEntries, AreTheChoicesElseTheValueList)
{
    struct Case
    {
        juce::StringArray choices, valueList;
        bool fromValueList;
    };
    const Case cases[] = {
        {{"Low", "High"}, {}, false},
        {{"Low", "High"}, {"1/1", "1/2"}, false}, // the choices go first
        {{}, {"1/1", "1/2", "1/4"}, true},        // a snap mode keeps its entries in the list
        {{}, {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.choices.joinIntoString (",") + " | " + c.valueList.joinIntoString (","));
        auto p = makeChoiceParameter (c.choices, c.valueList);
        auto* entries = offeredEntries (*p);
        ASSERT_NE (entries, nullptr);
        EXPECT_EQ (entries, c.fromValueList ? p->getValueList () : p->getChoices ());
        EXPECT_EQ (textsOf (*entries), c.fromValueList ? c.valueList : c.choices);
    }
}
} // namespace
