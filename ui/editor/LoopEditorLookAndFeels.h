#pragma once

#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Dark combo boxes, labels and text fields, and plain pop-up menus: every menu item is one
    text line (ticks, separators, arrows and shortcuts are not drawn), a highlighted item is
    black on the icon colour.
    Lifecycle: holds only its colour table and the label inset. Threads: message thread. */
class OrangePopupLookAndFeel : public SonivoLookAndFeel
{
public:
    OrangePopupLookAndFeel ();

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont () override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX,
                       int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** The margin of label text. */
    juce::BorderSize<float> labelInset{2.0f};
};

/** The time editor's controls: flat buttons with orange (on) or pale (off) text, combo boxes
    whose text field takes only numbers, and a thin slider drawn as a track, a centre mark and
    a ring on the position. The time editor owns one and sets it on itself.
    Threads: message thread. */
class TimeXYEditorLookAndFeel : public OrangePopupLookAndFeel
{
public:
    /** The text box of the time editor's combo boxes: its editor accepts at most 20
        characters, digits and the decimal point only. */
    class RestrictedLabel : public juce::Label
    {
    public:
        RestrictedLabel () : juce::Label ({}, {}) {}

    protected:
        juce::TextEditor* createEditorComponent () override;
    };

    TimeXYEditorLookAndFeel ();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOver, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
};

/** Buttons that show an icon square (black, orange when on, with a white ring) and their text
    to its right: the envelope editor's "Single" and "Loop".
    One instance is shared by all envelope editors (see XyModeEditorEnvelope).
    Threads: message thread. */
class IconButtonLookAndFeel : public TimeXYEditorLookAndFeel
{
public:
    /** The icon square of a button w × h: (0.1 w, 0.15 h) with side
        max(0, min(w − 0.2 w, h − 0.3 h)). */
    static juce::Rectangle<float> iconSquare (float w, float h);
    /** Where the text of a button w × h goes: right of the square, in the same margins. */
    static juce::Rectangle<float> textArea (float w, float h);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOver, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
};
