#pragma once

#include "ui/foundation/toolkit/MultiStateButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The three looks of the key area's Vivaro (random replacement) button, drawn from its list
    of 46 images (0 disabled, 1 enabled, 2 to 45 the animation). Each draws into the left 68 %
    of the button over the area background. They are not components: the button owns them and
    drives them.
    Threads: message thread only (the button's paint and timer). */

/** A still look: one image of the list, scaled uniformly and centred in its area. */
class VivaroImageState : public tarvon::MultiStateButton::State
{
public:
    /** Takes image imageIndex of the list; it stays null when the list is shorter. */
    VivaroImageState (const juce::Array<juce::Image>& images, int imageIndex);

    void paint (juce::Graphics& g, bool isButtonDown, bool isMouseOver,
                juce::Rectangle<float> bounds) override;
    int getAnimationInterval () override { return 0; }
    float getAnimationProgress () override { return 0.0f; }
    void finishAnimation () override {}
    void stateEntered () override {}
    void stateLeft () override {}

    /** Fills the button with the area background and draws the image scaled uniformly (it may
        grow) and centred in imageArea, given as fractions of bounds. */
    static void drawImage (juce::Graphics& g, const juce::Image& image,
                           juce::Rectangle<float> imageArea, juce::Rectangle<float> bounds);

    static constexpr juce::uint32 backgroundColour = 0xFF222324;

    juce::Image image;
    juce::Rectangle<float> imageArea{0.0f, 0.0f, 0.68f, 1.0f};
};

/** The look while no sample of the selection can be replaced (image 0). */
class DisableState : public VivaroImageState
{
public:
    explicit DisableState (const juce::Array<juce::Image>& images) : VivaroImageState (images, 0) {}
};

/** The look while random replacement is available (image 1). */
class EnabledState : public VivaroImageState
{
public:
    explicit EnabledState (const juce::Array<juce::Image>& images) : VivaroImageState (images, 1) {}
};

/** The animated look while replacements load: every paint draws the next of the 44 frames.
    An opening run (frames 0 to 14) leads into a loop over frames 15 to 24; once asked to
    finish it runs on to the last frame, where its progress reads exactly 1.0 and the button
    completes the waiting switch. Leaving re-arms the opening run but keeps the frame, so an
    entry after a full closing run starts at frame 0 and one after a skipped closing run goes
    on where it stopped. */
class OnState : public tarvon::MultiStateButton::State
{
public:
    /** Takes the images of the list from index 2 on as its frames. */
    explicit OnState (const juce::Array<juce::Image>& images);

    void paint (juce::Graphics& g, bool isButtonDown, bool isMouseOver,
                juce::Rectangle<float> bounds) override;
    int getAnimationInterval () override { return 25; }
    /** frameIndex / (frames - 1); exactly 1.0 with fewer than two frames, so a switch away
        is never held by an animation that cannot run. */
    float getAnimationProgress () override;
    void finishAnimation () override { finishRequested = true; }
    void stateEntered () override {}
    void stateLeft () override;

    bool firstPass = true;
    bool finishRequested = false;
    /** The frame drawn last; -1 before the first, so the first paint draws frame 0. */
    int frameIndex = -1;
    int loopStartFrame = 15;
    int loopEndOffset = 20;
    juce::Array<juce::Image> frames;
    juce::Rectangle<float> imageArea{0.0f, 0.0f, 0.68f, 1.0f};
};
