#pragma once

#include "downloader/views/OverlayContainer.h"

/** The soundbank move's progress: title, a progress bar over `progress` and a status line.
    No buttons; the next overlay replaces it. Message thread only. */
class ProgressOverlay : public OverlayContainer::Content
{
public:
    ProgressOverlay ();

    void paint (juce::Graphics& g) override;
    void resized () override;
    juce::Rectangle<int> getPreferredBounds () override { return {0, 0, 450, 150}; }

    juce::Label titleLabel;
    double progress = 0.0;
    juce::ProgressBar progressBar{progress};
    juce::Label statusLabel;
};
