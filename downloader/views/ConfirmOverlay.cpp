/*
 * Asks a yes-or-no question in a panel and gives the answer to a callback at most once. Both
 * buttons and dismiss meet in setResult, which posts the callback to the message loop and then
 * closes the panel, so the callback runs only after the click has been handled.
 */
#include "downloader/views/ConfirmOverlay.h"

#include "downloader/views/MessageOverlay.h"

ConfirmOverlay::ConfirmOverlay (juce::String title, juce::String text,
                                std::function<void (bool)> callback)
    : onResult (std::move (callback))
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setText (text.trim (), juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centredTop);
    // Looks redundant, but it stores the colour found now on the label itself, so a later change
    // of look and feel does not alter it.
    messageLabel.setColour (juce::Label::textColourId,
                            messageLabel.findColour (juce::Label::textColourId));

    for (auto* child : std::initializer_list<juce::Component*>{&titleLabel, &messageLabel,
                                                               &okButton, &cancelButton, &beforeOk,
                                                               &betweenButtons, &aboveButtons})
        addAndMakeVisible (child);
    okButton.onClick = [this] { setResult (true); };
    cancelButton.onClick = [this] { setResult (false); };
}

void ConfirmOverlay::setResult (bool result)
{
    // Handed over at the first answer: a second click cannot answer again.
    if (auto callback = std::move (onResult))
    {
        // A moved-from std::function may still hold something, so it is emptied explicitly; the
        // test above relies on that at a second answer.
        onResult = nullptr;
        // The posted message owns the callback and does not capture the panel, so it still works
        // if closing destroys the panel first.
        juce::MessageManager::callAsync ([callback = std::move (callback), result]
                                         { callback (result); });
    }
    close ();
}

bool ConfirmOverlay::dismiss ()
{
    // Dismissal counts as a no, so the asker gets an answer even when neither button was clicked.
    setResult (false);
    return true;
}

juce::Rectangle<int> ConfirmOverlay::getPreferredBounds ()
{
    return MessageOverlay::measureText (messageLabel.getText (), messageLabel.getFont (), 450, 120);
}

void ConfirmOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff292a2b));
}

void ConfirmOverlay::resized ()
{
    using juce::FlexBox;
    using juce::FlexItem;

    FlexBox buttonRow;
    buttonRow.items.add (FlexItem ().withFlex (1.0f, 1.0f, 0.0f));
    buttonRow.items.add (FlexItem (beforeOk).withFlex (0.0f, 1.0f, 0.0f).withWidth (3.0f));
    buttonRow.items.add (FlexItem (okButton).withFlex (0.0f, 1.0f, 0.0f).withWidth (120.0f));
    buttonRow.items.add (FlexItem (betweenButtons).withFlex (0.0f, 1.0f, 0.0f).withWidth (3.0f));
    buttonRow.items.add (FlexItem (cancelButton).withFlex (0.0f, 1.0f, 0.0f).withWidth (120.0f));

    FlexBox column;
    column.flexDirection = FlexBox::Direction::column;
    column.items.add (FlexItem (titleLabel).withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    column.items.add (FlexItem ().withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    // The message takes what the fixed rows leave: they add up to 30 + 30 + 30 + 3 + 30 = 123, so
    // a height of 300 gives it 177.
    column.items.add (FlexItem (messageLabel).withFlex (1.0f, 1.0f, 0.0f));
    column.items.add (FlexItem ().withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    // The width is that of the button group below, 3 + 120 + 3 + 120 = 246, and both end at the
    // right edge; a changed button width must be carried over here.
    column.items.add (FlexItem (aboveButtons)
                          .withFlex (0.0f, 1.0f, 0.0f)
                          .withWidth (246.0f)
                          .withHeight (3.0f)
                          .withAlignSelf (FlexItem::AlignSelf::flexEnd));
    column.items.add (FlexItem (buttonRow).withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    column.performLayout (getLocalBounds ().toFloat ());
}
