#pragma once

#include "downloader/views/ColouredBox.h"
#include "downloader/views/OverlayContainer.h"

/** A message panel: title, centred text in the colour of its type, optional details, and OK
    and close buttons (none for pleaseWait). OK answers true, close false; the answer is given
    directly in the click, then the panel closes. Message thread only. */
class MessageOverlay : public OverlayContainer::Content
{
public:
    enum class MessageType
    {
        info,
        pleaseWait,
        success,
        error
    };

    MessageOverlay (juce::String title, juce::String text, MessageType type, juce::String details,
                    std::function<void (bool)> onResult);

    void paint (juce::Graphics& g) override;
    void resized () override;
    juce::Rectangle<int> getPreferredBounds () override;
    /** As the close button; a please-wait message stays. */
    bool dismiss () override;

    /** Preferred size of a panel whose text lines are measured in the font: the width is the
        larger of the minimum and the widest line, the height base + the line heights. */
    static juce::Rectangle<int> measureText (const juce::String& text, const juce::Font& font,
                                             int minimumWidth, int baseHeight);

    juce::Label titleLabel, messageLabel, detailsLabel;
    juce::TextButton okButton{"OK"}, closeButton{"X"};
    ColouredBox leftOfOk{juce::Colour (0xff191919)}, aboveOk{juce::Colour (0xff191919)};

private:
    void answer (bool result);

    MessageType type;
    std::function<void (bool)> onResult;
};
