/*
 * Builds a message panel from labels and buttons, sizes it from its message text and lays it out
 * as a flex column. The type chosen at construction decides the message colour and whether there
 * are buttons at all. Clicks and dismiss() meet in answer(), which reports the result and then
 * asks the container to close. A please-wait panel has no path to answer(), so its callback is
 * never called.
 */
#include "downloader/views/MessageOverlay.h"

#include <algorithm>
#include <cmath>

MessageOverlay::MessageOverlay (juce::String title, juce::String text, MessageType t,
                                juce::String details, std::function<void (bool)> callback)
    : type (t), onResult (std::move (callback))
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setText (text, juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    // info and pleaseWait keep the label's default colour.
    if (type == MessageType::success)
        messageLabel.setColour (juce::Label::textColourId, juce::Colour (0xff2bd336));
    else if (type == MessageType::error)
        messageLabel.setColour (juce::Label::textColourId, juce::Colour (0xffdf1379));
    detailsLabel.setText (details, juce::dontSendNotification);
    detailsLabel.setJustificationType (juce::Justification::centredTop);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);
    // Left out when empty; resized() reads the label's visibility to decide whether it gets a
    // share of the height.
    if (details.isNotEmpty ())
        addAndMakeVisible (detailsLabel);

    if (type != MessageType::pleaseWait)
    {
        addAndMakeVisible (closeButton);
        addAndMakeVisible (okButton);
        addAndMakeVisible (leftOfOk);
        addAndMakeVisible (aboveOk);
        okButton.onClick = [this] { answer (true); };
        closeButton.onClick = [this] { answer (false); };
    }
}

bool MessageOverlay::dismiss ()
{
    if (type == MessageType::pleaseWait)
        return false;
    answer (false);
    return true;
}

void MessageOverlay::answer (bool result)
{
    // The callback is optional and runs before the panel asks its container to close.
    if (onResult)
        onResult (result);
    close ();
}

juce::Rectangle<int> MessageOverlay::measureText (const juce::String& text, const juce::Font& font,
                                                  int minimumWidth, int baseHeight)
{
    int widest = 0;
    int heights = 0;
    if (text.isNotEmpty ())
    {
        juce::StringArray lines;
        lines.addLines (text);
        // Truncated per line: a font height of 15 gives 16.5, so 16 for each line.
        const int lineHeight = (int)(font.getHeight () * 1.1f);
        for (const auto& line : lines)
        {
            // Rounded up, then widened by a tenth and truncated: 500.2 becomes 501, then 551.
            const int width = (int)std::ceil (font.getStringWidthFloat (line));
            widest = std::max (widest, (int)((float)width * 1.1f));
            heights += lineHeight;
        }
    }
    return {0, 0, std::max (minimumWidth, widest), baseHeight + heights};
}

juce::Rectangle<int> MessageOverlay::getPreferredBounds ()
{
    // 88 is the fixed height in resized(): 55 title, 3 bar and 30 buttons. With 16 per line, three
    // lines give 136, raised to 150; four give 152.
    auto bounds = measureText (messageLabel.getText (), messageLabel.getFont (), 450, 88);
    return bounds.withHeight (std::max (150, bounds.getHeight ()));
}

void MessageOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff292a2b));
}

void MessageOverlay::resized ()
{
    using juce::FlexBox;
    using juce::FlexItem;

    FlexBox titleRow;
    titleRow.items.add (FlexItem (titleLabel).withFlex (1.0f, 1.0f, 0.0f));
    // The opposite margins cancel out, so the button keeps its size but sits 18 px higher and 3 px
    // further right.
    titleRow.items.add (FlexItem (closeButton)
                            .withFlex (0.0f, 1.0f, 0.0f)
                            .withWidth (25.0f)
                            .withMargin ({-18.0f, -3.0f, 18.0f, 3.0f}));

    FlexBox buttonRow;
    buttonRow.items.add (FlexItem ().withFlex (1.0f, 1.0f, 0.0f));
    buttonRow.items.add (FlexItem (leftOfOk).withFlex (0.0f, 1.0f, 0.0f).withWidth (3.0f));
    buttonRow.items.add (FlexItem (okButton).withFlex (0.0f, 1.0f, 0.0f).withWidth (120.0f));

    FlexBox column;
    column.flexDirection = FlexBox::Direction::column;
    column.items.add (FlexItem (titleRow).withFlex (0.0f, 1.0f, 0.0f).withHeight (55.0f));
    column.items.add (FlexItem (messageLabel).withFlex (1.0f, 1.0f, 0.0f));
    column.items.add (
        FlexItem (detailsLabel).withFlex (detailsLabel.isVisible () ? 1.0f : 0.0f, 1.0f, 0.0f));
    // 123 spans the 3 px bar and the 120 px button below it, so both bars meet in the corner.
    column.items.add (FlexItem (aboveOk)
                          .withFlex (0.0f, 1.0f, 0.0f)
                          .withWidth (123.0f)
                          .withHeight (3.0f)
                          .withAlignSelf (FlexItem::AlignSelf::flexEnd));
    column.items.add (FlexItem (buttonRow).withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    column.performLayout (getLocalBounds ().toFloat ());
}
