/*
 * Splits a combo box between two painters that share the fractions in textArea: drawComboBox
 * paints the background, caption and chevron, while the box's own label shows the item text.
 * positionComboBoxText keeps the label clear of the other two by measuring the caption with the
 * font it is drawn in and leaving space at the right. Popup rows and the label both get their text
 * through modified(), so a rewritten text reaches the screen but is not stored. createComboBox
 * builds the style, installs it and ties its deletion to the box.
 */
#include "ui/browser/ComboBoxStyle.h"

#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

#include <cmath>

namespace
{
/** Rounds to the nearest integer, halves to even. */
int roundTiesEven (float value)
{
    // Follows the current floating-point rounding mode, which by default sends 2.5 to 2 and 3.5 to
    // 4.
    return (int)std::nearbyint (value);
}

/** Whether the component and all its parents are enabled. */
bool enabledWithParents (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent ())
        if (!c->isEnabled ())
            return false;
    return true;
}
} // namespace

ComboBoxStyle::ComboBoxStyle (const juce::String& captionText, juce::Rectangle<float> fractions,
                              ComboBoxStringModifier* modifierToOwn)
    : caption (captionText.toUpperCase ()), textArea (fractions), modifier (modifierToOwn)
{
}

ComboBoxStyle::~ComboBoxStyle () = default;

juce::ComboBox& ComboBoxStyle::createComboBox (juce::ComboBox& box, juce::Colour textColour,
                                               const juce::String& caption,
                                               ComboBoxStringModifier* modifier)
{
    // In a box of 100 by 20 these fractions give a text rectangle at (10, 4) that is 80 wide and
    // 12 high.
    auto* style = new ComboBoxStyle (caption, {0.1f, 0.2f, 0.8f, 0.6f}, modifier);
    style->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff191919));
    style->setColour (juce::Label::backgroundColourId, juce::Colour (0xff222324));
    style->setColour (juce::Label::textColourId, textColour);
    style->setColour (juce::ComboBox::textColourId, textColour);
    style->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff222324));
    style->setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffbfbbb0));
    style->setColour (juce::ComboBox::buttonColourId, juce::Colour (0xffbfbbb0));
    style->setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));

    // The colours are set before this call because installing the style makes the box rebuild its
    // label at once, through createComboBoxTextBox. The box does not own its look-and-feel, hence
    // the delete helper attached next.
    box.setLookAndFeel (style);
    // The box detaches the style before deleting it, so no label repaints with a dead one.
    tarvon::ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach (
        box, style, false, new tarvon::ComponentOwnedLookAndFeelDeleteHelper ());
    box.setJustificationType (juce::Justification::centred);
    return box;
}

juce::String ComboBoxStyle::modified (const juce::String& text) const
{
    // Without a modifier the text is shown as it is.
    return modifier != nullptr ? modifier->modify (text) : text;
}

juce::Rectangle<float> ComboBoxStyle::getTextRectangle (int width, int height) const
{
    const float w = (float)width, h = (float)height;
    return {textArea.getX () * w, textArea.getY () * h, textArea.getWidth () * w,
            textArea.getHeight () * h};
}

int ComboBoxStyle::chevronSize (juce::Rectangle<float> text, juce::Rectangle<float> button,
                                float ascent)
{
    const auto overlap = text.getIntersection (button);
    if (overlap.isEmpty ())
        return 0;
    // Truncation can also give 0, which means no chevron. With an ascent of 12 and an overlap of
    // 10 by 12, the smallest value is 4.8 and the size is 4.
    return (int)juce::jmin (0.4f * ascent, overlap.getWidth (), overlap.getHeight ());
}

void ComboBoxStyle::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                       bool isSeparator, bool isActive, bool isHighlighted,
                                       bool isTicked, bool hasSubMenu, const juce::String& text,
                                       const juce::String& shortcutKeyText,
                                       const juce::Drawable* icon, const juce::Colour* textColour)
{
    SonivoLookAndFeel::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked,
                                          hasSubMenu, modified (text), shortcutKeyText, icon,
                                          textColour);
}

void ComboBoxStyle::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX,
                                  int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillAll ();

    const auto font = getComboBoxFont (box);
    g.setFont (font);
    // A disabled box, or one inside a disabled parent, gets half the alpha of its text colour: 255
    // becomes 128. The caption and the chevron are both drawn in the resulting colour.
    const float alpha = enabledWithParents (box) ? 1.0f : 0.5f;
    const auto text = box.findColour (juce::ComboBox::textColourId);
    const auto alphaByte = (juce::uint8)juce::jmin (255, juce::roundToInt (text.getAlpha () * alpha));
    g.setColour (text.withAlpha (alphaByte));

    const auto t = getTextRectangle (width, height);
    drawFittedLabelText (g, caption, t, juce::Justification::centredLeft, 1, 0.7f);

    const juce::Rectangle<float> button ((float)buttonX, (float)buttonY, (float)buttonW,
                                         (float)buttonH);
    const int s = chevronSize (t, button, font.getAscent ());
    if (s <= 0)
        return;
    const auto a = t.getIntersection (button);
    // Even sizes move down by one pixel and odd ones by two. For an overlap centred at y = 10,
    // size 4 runs from 9 down to its tip at 13, and size 5 from 9.5 to 14.5.
    const float tOffset = s % 2 == 0 ? 1.0f : 2.0f;
    const float y0 = a.getCentreY () - (float)s / 2.0f + tOffset;
    // The chevron ends at the right edge of the text rectangle, not of the button; the button only
    // limits its size and sets its vertical centre.
    const float r = t.getRight ();
    const float sf = (float)s;
    g.drawLine (r - sf, y0, r - sf / 2.0f, y0 + sf, 1.5f);
    g.drawLine (r, y0, r - sf / 2.0f, y0 + sf, 1.5f);
}

juce::Font ComboBoxStyle::getComboBoxFont (juce::ComboBox& box)
{
    // The height is cut to whole pixels: a box 24 high with a height fraction of 0.6 gets a font
    // of 14. Drawing and label placement both call this, so the caption is measured at the size it
    // is drawn in.
    return getMonoFontSecondary ((float)(int)((float)box.getHeight () * textArea.getHeight ()));
}

juce::Label* ComboBoxStyle::createComboBoxTextBox (juce::ComboBox&)
{
    auto* label = new juce::Label ({}, {});
    // Without a border the item text can use the label's whole bounds, which positionComboBoxText
    // has already fitted between caption and chevron.
    label->setBorderSize (juce::BorderSize<int> (0));
    return label;
}

void ComboBoxStyle::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const float w = (float)box.getWidth (), h = (float)box.getHeight ();
    const int c = (int)std::ceil (getComboBoxFont (box).getStringWidthFloat (caption));
    const int textHeight = roundTiesEven (textArea.getHeight () * h);
    // Space kept free at the right for the chevron. In a box of 100 by 20 with the fractions of
    // createComboBox and a caption 30 pixels wide, textHeight is 12 and e is 4, so the label
    // starts at x = 40 and is 80 - 30 - 4 = 46 wide.
    const int e = (int)((float)textHeight * 0.4f);
    label.setBounds (roundTiesEven (textArea.getX () * w) + c, roundTiesEven (textArea.getY () * h),
                     roundTiesEven (textArea.getWidth () * w) - c - e, textHeight);
}

void ComboBoxStyle::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only the drawn text is rewritten; the label keeps the item's text.
    SonivoLookAndFeel::drawLabel (g, label, modified (label.getText ()));
}

juce::Font ComboBoxStyle::getLabelFont (juce::Label& label)
{
    // The label's height comes from positionComboBoxText, so the item text scales with the box.
    return getMonoFont ((float)label.getHeight ());
}
