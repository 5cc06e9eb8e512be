#pragma once

#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

#include <memory>

/** The product's combo box: a flat dark field with an optional upper-case caption at its
    left, the selected item's text after it and a thin chevron at its right. All combo box
    texts take their size from the box height in the mono font. An optional modifier changes
    every item text shown in the box and in its pop-up menu, never the items themselves.

    One instance serves one combo box: its creator sets it on the box and ties its lifetime to
    the box (ComponentOwnedObjectDeleteHelper). Nothing changes after construction and
    nothing is cached between paints. Message thread only. */
class ComboBoxLookAndFeel : public SonivoLookAndFeel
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

    /** Takes ownership of the modifier, which may be null. The caption is stored upper-cased. */
    ComboBoxLookAndFeel (const juce::String& caption, juce::Colour textColour,
                         ComboBoxStringModifier* modifier, juce::BorderSize<int> border);
    ~ComboBoxLookAndFeel () override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX,
                       int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    /** The mono font of the box height less the top and bottom border. */
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    /** Places the label after the caption, leaving trunc(0.4 × text height) for the chevron. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&,
                                              juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    const juce::String caption;
    const juce::BorderSize<int> border;
    const std::unique_ptr<ComboBoxStringModifier> modifier;

private:
    juce::String modified (const juce::String& text) const;
};
