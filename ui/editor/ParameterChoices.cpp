/*
 * Reads a parameter's entries and mirrors them, with the current value, into a combo box without
 * notifying the box's listeners, so that showing a value does not write it back.
 */
#include "ui/editor/ParameterChoices.h"

tvnControllableAPI::ParameterValueList* offeredEntries (const tvnControllableAPI::Parameter& parameter)
{
    auto* entries = parameter.getChoices ();
    if ((entries == nullptr || entries->size () == 0) && parameter.getValueList () != nullptr)
        entries = parameter.getValueList ();
    return entries;
}

void showChoices (juce::ComboBox& box, const tvnControllableAPI::Parameter& parameter, ChoiceMatch match)
{
    juce::StringArray items;
    if (auto* choices = parameter.getChoices ())
        for (auto* item : choices->getItems ())
            items.add (item->toString ());
    juce::StringArray shown;
    for (int i = 0; i < box.getNumItems (); ++i)
        shown.add (box.getItemText (i));
    if (shown != items)
    {
        box.clear (juce::dontSendNotification);
        // Item ids start at 1 because JUCE reserves 0 for no selection.
        box.addItemList (items, 1);
    }
    const auto value = parameter.getValue ()->toString ();
    const int index = match == ChoiceMatch::byIndex ? parameter.getValue ()->getChoiceIndex () : items.indexOf (value);
    // Fails for an index of -1 or one beyond the items, as with a value that is not among the
    // choices; the box then shows plain text.
    if (index >= 0 && index < items.size ())
        box.setSelectedItemIndex (index, juce::dontSendNotification);
    else
        box.setText (value, juce::dontSendNotification);
}
