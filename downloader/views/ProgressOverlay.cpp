/*
 * Stacks a title, a progress bar and a status line in one column on a dark background; whoever
 * shows the overlay writes the labels and the bar's value directly.
 */
#include "downloader/views/ProgressOverlay.h"

ProgressOverlay::ProgressOverlay ()
{
    titleLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (progressBar);
    addAndMakeVisible (statusLabel);
}

void ProgressOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff292a2b));
}

void ProgressOverlay::resized ()
{
    using juce::FlexBox;
    using juce::FlexItem;

    FlexBox column;
    column.flexDirection = FlexBox::Direction::column;
    column.items.add (FlexItem (titleLabel).withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    // This empty item and the last one share the spare height equally. At the preferred height of
    // 150 the labels take 60 and the bar 20 plus 2 × 10 of margin, so each gap gets 25.
    column.items.add (FlexItem ().withFlex (1.0f, 1.0f, 0.0f));
    column.items.add (FlexItem (progressBar)
                          .withFlex (0.0f, 1.0f, 0.0f)
                          .withWidth (400.0f)
                          .withHeight (20.0f)
                          .withAlignSelf (FlexItem::AlignSelf::center)
                          .withMargin (10.0f));
    column.items.add (FlexItem (statusLabel).withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    column.items.add (FlexItem ().withFlex (1.0f, 1.0f, 0.0f));
    column.performLayout (getLocalBounds ().toFloat ());
}
