/*
 * Checks which entries a parameter offers for selection and how they are put into a combo box. A
 * string parameter is built from a choice list and a value list; one test asks offeredEntries
 * which of the two it hands out, the other gives the parameter and a box filled beforehand to
 * showChoices, then compares items, ids, selection and text. Both run through a table of cases and
 * build a new parameter for each row, so no row depends on the one before it.
 */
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

// Turns the list into plain strings in their order, so that a whole list can be compared in one
// expectation.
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
        // Compares pointers: the result has to be the parameter's own list object, not an equal
        // copy. With both lists empty it is still the value list, so a caller gets an empty list
        // and not null.
        EXPECT_EQ (entries, c.fromValueList ? p->getValueList () : p->getChoices ());
        EXPECT_EQ (textsOf (*entries), c.fromValueList ? c.valueList : c.choices);
    }
}

/** Counts the box's change notifications. */
struct BoxChangeCounter : public juce::ComboBox::Listener
{
    void comboBoxChanged (juce::ComboBox*) override { ++count; }
    int count = 0;
};

TEST (ShowChoices, FillsTheBoxOnlyWhenItsItemsDifferAndSelectsTheValuesItem)
{
    struct Case
    {
        juce::StringArray shown; // the box's items before, with ids from 10
        juce::String value;
        ChoiceMatch match;
        int selected;      // -1: the value shown as text
        int firstItemId;   // 1 when the box was refilled
    };
    const Case cases[] = {
        {{}, "High", ChoiceMatch::byText, 1, 1},
        {{}, "High", ChoiceMatch::byIndex, 1, 1},
        {{"Low", "High", "Band"}, "Band", ChoiceMatch::byText, 2, 10},  // same items: kept
        {{"Low", "High", "Band"}, "Low", ChoiceMatch::byIndex, 0, 10},
        {{"Low", "Band"}, "Band", ChoiceMatch::byText, 2, 1},           // other items: refilled
        {{"1/1", "1/2", "1/4", "1/8"}, "Low", ChoiceMatch::byIndex, 0, 1},
        {{}, "Shelf", ChoiceMatch::byText, -1, 1},                      // no choice: as text
        {{"Low", "High", "Band"}, "Shelf", ChoiceMatch::byIndex, -1, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown.joinIntoString (",") + " | " + c.value
                      + (c.match == ChoiceMatch::byText ? " by text" : " by index"));
        auto p = makeChoiceParameter ({"Low", "High", "Band"}, {});
        p->getValue ()->setFromString (c.value);
        juce::ComboBox box;
        // Ids from 10 mark the old items. {"Low", "Band"} goes in with 10 and 11, and a first id
        // of 1 afterwards proves the refill; 10 proves that the box kept its items.
        box.addItemList (c.shown, 10);
        BoxChangeCounter changes;
        box.addListener (&changes);

        showChoices (box, *p, c.match);

        ASSERT_EQ (box.getNumItems (), 3);
        EXPECT_EQ (box.getItemText (0), "Low");
        EXPECT_EQ (box.getItemText (2), "Band");
        EXPECT_EQ (box.getItemId (0), c.firstItemId);
        EXPECT_EQ (box.getSelectedItemIndex (), c.selected);
        EXPECT_EQ (box.getText (), c.value);
        // The counter is declared after the box and so destroyed before it; it has to leave the
        // box's listener list first.
        box.removeListener (&changes);
        EXPECT_EQ (changes.count, 0);
    }
}
} // namespace
