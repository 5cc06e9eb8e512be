#pragma once

#include "controllable/api/Parameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What a choice parameter offers the loop editor's boxes. Message thread only.

/** The entries a parameter offers to choose from: its choices, or its value list when it has
    no choices (the engine keeps a snap mode's entries, "1/1" … "1/64", in its value list).
    The empty choices when it has neither; null only when the parameter has no choices list
    and no value list. */
tvnControllableAPI::ParameterValueList* offeredEntries (const tvnControllableAPI::Parameter& parameter);

/** Which item of a box shows a parameter's value: the one at the value's choice index, or the
    one whose text is the value's text. */
enum class ChoiceMatch
{
    byIndex,
    byText
};

/** Shows a choice parameter in a box: its choices as the items (refilled only when they
    differ from the shown ones) and the value's item selected, or the value as text when no
    item matches. Sends no notification. */
void showChoices (juce::ComboBox& box, const tvnControllableAPI::Parameter& parameter, ChoiceMatch match);
