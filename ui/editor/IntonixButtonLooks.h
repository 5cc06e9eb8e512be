#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace IntonixComponents
{
/** Draws a tab button of the pitch correction view as a dot: light when selected, dark
    otherwise, whatever the hover or press state. One per button, deleted with it. */
class TabButtonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    static const juce::Colour selectedColour;
    static const juce::Colour unselectedColour;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
};

/** Draws the "ON" and "OFF" buttons: a flat face with the text fitted at 0.72 of the height,
    orange on the lighter face when on. One per button, deleted with it. */
class OnOffButtonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    static const juce::Colour onFaceColour;
    static const juce::Colour offFaceColour;
    static const juce::Colour onTextColour;
    static const juce::Colour offTextColour;

    explicit OnOffButtonLookAndFeel (const juce::Font& font);

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

    /** The font the text of a button of this height is drawn with. */
    juce::Font getTextFont (float buttonHeight) const;

private:
    juce::Font font;
};
} // namespace IntonixComponents
