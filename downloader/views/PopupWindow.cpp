/*
 * Stacks owned entries in a column inside a drawn frame, sharing the height equally.
 */
#include "downloader/views/PopupWindow.h"

#include <algorithm>

PopupWindow::~PopupWindow ()
{
    // Deletes the entries last to first, while the base component they are children of still
    // exists.
    while (!entries.empty ())
        entries.pop_back ();
}

void PopupWindow::addItem (std::unique_ptr<juce::Component> item)
{
    if (item != nullptr)
        addAndMakeVisible (*item);
    entries.push_back (std::move (item));
}

void PopupWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff292a2b));
    g.setColour (findColour (juce::Label::textColourId));
    g.drawRect (getLocalBounds (), 3);
}

void PopupWindow::resized ()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    // An empty entry keeps its share of the height: a blank item stands in for it.
    for (auto& entry : entries)
        box.items.add (entry != nullptr ? juce::FlexItem (*entry).withFlex (1.0f, 1.0f, 0.0f)
                                        : juce::FlexItem ().withFlex (1.0f, 1.0f, 0.0f));
    // The 2 px inset lets rows overlap the innermost pixel of the 3 px frame. At height 75, two
    // entries get 35.5 each; max keeps tiny sizes from going negative.
    box.performLayout (
        juce::Rectangle<int> (2, 2, std::max (0, getWidth () - 4), std::max (0, getHeight () - 4))
            .toFloat ());
}
