#pragma once

#include "downloader/views/OverlayContainer.h"

/** The About panel: heading strip with a close button, the program's name and the credits
    (roles, and the notice of the archive library). Half the parent's width, its height less 20.
    Message thread only. */
class AboutOverlay : public OverlayContainer::Content
{
public:
    AboutOverlay ();

    void paint (juce::Graphics& g) override;
    void resized () override;
    juce::Rectangle<int> getPreferredBounds () override;
    /** As the close button. */
    bool dismiss () override;

    static juce::String getCreditsText ();

    juce::Label headingLabel, nameLabel;
    juce::TextEditor creditsEditor;
    juce::TextButton closeButton{"X"};
};
