#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The orange, rounded submit button of the login form: a rounded rectangle in the accent
    colour and the text in white, half the button's height; hover and press change nothing.
    Message thread only. */
class LoginButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    /** The drawing, shared with the folder button of the welcome view. */
    static void paintRoundedButton (juce::Graphics& g, juce::TextButton& button);
};
