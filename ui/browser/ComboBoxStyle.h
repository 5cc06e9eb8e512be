#pragma once

#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

#include <memory>

/** The look of the player's small drop-down selectors: a dark box with a fixed caption at the
    left, the selected item's text in the middle and a thin chevron at the right. An optional
    modifier rewrites every item text for display (in the popup and in the box's label)
    without touching the items, so getText() still returns the item itself.

    The text rectangle is given as fractions of the box (textArea: x, y, width, height); it
    stays writable after creation and every drawing and placement reads the current values.

    Lifecycle: one style per box, made by createComboBox, which installs it and has the box
    delete it (and with it the modifier) when the box goes. Threads: message thread only. */
class ComboBoxStyle : public SonivoLookAndFeel
{
public:
    /** Turns an item text into the text shown in its place. */
    class ComboBoxStringModifier
    {
    public:
        virtual ~ComboBoxStringModifier () = default;
        virtual juce::String modify (const juce::String& text) = 0;
    };

    /** Shows every item text in capitals. */
    class ToUpperCaseModifier : public ComboBoxStringModifier
    {
    public:
        juce::String modify (const juce::String& text) override { return text.toUpperCase (); }
    };

    /** Takes ownership of the modifier, which may be null; the caption is stored upper-cased. */
    ComboBoxStyle (const juce::String& caption, juce::Rectangle<float> textArea,
                   ComboBoxStringModifier* modifier);
    ~ComboBoxStyle () override;

    /** Dresses the box with a new style of its own, which the box deletes with itself; the
        modifier (may be null) passes to the style. Returns the same box. */
    static juce::ComboBox& createComboBox (juce::ComboBox& box, juce::Colour textColour,
                                           const juce::String& caption,
                                           ComboBoxStringModifier* modifier);

    /** The chevron's size for a text rectangle, a button rectangle and a font ascent: the
        smaller of 0.4 × ascent and the smaller side of their intersection, truncated; 0 when
        they do not meet. */
    static int chevronSize (juce::Rectangle<float> text, juce::Rectangle<float> button,
                            float ascent);

    /** The text rectangle of a box of the given size under the current fractions. */
    juce::Rectangle<float> getTextRectangle (int width, int height) const;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX,
                       int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    const juce::String caption;
    /** Fractions of the box's width and height: x, y, width, height. */
    juce::Rectangle<float> textArea;
    const std::unique_ptr<ComboBoxStringModifier> modifier;

private:
    juce::String modified (const juce::String& text) const;
};
