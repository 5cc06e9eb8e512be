#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The custom-drawn buttons of the product table's rows and header. None of them draws a
    different look for hover or press; colours come from the look and feel by id.
    Threads: message thread only. */

/** The download and import buttons: a rounded pill in the panel colour with the label-coloured
    text at half the height, inset as the framework inserts text-button text. */
class RoundedEdgesButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

/** A right-pointing triangle: resume a paused download. */
class ResumeDownloadButton : public juce::TextButton
{
public:
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

/** Two bars: pause the running download. */
class PauseDownloadButton : public juce::TextButton
{
public:
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

/** A downward arrow into an open box: download this queued product now. */
class ForceDownloadButton : public juce::TextButton
{
public:
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

/** Three squares in a row, no background: opens a row's actions popup. */
class ThreeDottedButton : public juce::TextButton
{
public:
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

/** A progress bar drawn as a framed track with an orange fill and its button text centred on
    top. It shows the float it points at, read at every paint; that value may exceed 0..1 (a
    paused package's partial file can be larger than announced), so it is clamped for drawing
    only and the fill never leaves the track. No click action. */
class OutlinedLinearProgressBar : public juce::TextButton
{
public:
    explicit OutlinedLinearProgressBar (const float& progress);

    void paint (juce::Graphics& g) override;

    /** The fill rectangle for a bar of w × h at the progress (clamped to 0..1). */
    static juce::Rectangle<float> fillArea (float w, float h, float progress);

private:
    const float& progress;
};

/** A sort button of the table header: no background, its text in the given font size, in the
    "on" text colour while toggled on and the "off" colour otherwise. */
class ButtonWithCustomFontSize : public juce::TextButton
{
public:
    ButtonWithCustomFontSize (const juce::String& text, float fontSize);

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    const float fontSize;
};
