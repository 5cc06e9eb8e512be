#pragma once

#include "downloader/views/ColouredBox.h"
#include "downloader/views/OverlayContainer.h"

/** A question with OK and Cancel. The answer is posted to the message thread and arrives after
    the panel has closed, so the callback may show the next overlay. Message thread only. */
class ConfirmOverlay : public OverlayContainer::Content
{
public:
    ConfirmOverlay (juce::String title, juce::String text, std::function<void (bool)> onResult);

    void paint (juce::Graphics& g) override;
    void resized () override;
    juce::Rectangle<int> getPreferredBounds () override;
    /** As Cancel. */
    bool dismiss () override;

    juce::Label titleLabel, messageLabel;
    juce::TextButton okButton{"OK"}, cancelButton{"Cancel"};
    ColouredBox beforeOk{juce::Colour (0xff191919)}, betweenButtons{juce::Colour (0xff191919)},
        aboveButtons{juce::Colour (0xff191919)};

private:
    void setResult (bool result);

    std::function<void (bool)> onResult;
};
