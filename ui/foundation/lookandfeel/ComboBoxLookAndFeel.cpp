/*
 * Paints a combo box, its text label and its pop-up items, deriving every text size from the box
 * height less the vertical border. The constructor fixes the caption, border, modifier and
 * colours. Layout and painting then meet through the border: positionComboBoxText places the label
 * between the caption and the chevron, and drawComboBox later paints the background, caption and
 * chevron around it. Item texts pass through one helper at paint time, so the stored texts stay as
 * they are.
 */
#include "ui/foundation/lookandfeel/ComboBoxLookAndFeel.h"

#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"

#include <cmath>

namespace
{
/** Half alpha while the box or any of its parents is disabled. */
juce::Colour dimmed (juce::Colour colour, const juce::Component& box)
{
    return colour.withMultipliedAlpha (box.isEnabled () ? 1.0f : 0.5f);
}
} // namespace

// The colours go into this look's own table, so a derived constructor, which runs afterwards, can
// replace any of them.
ComboBoxLookAndFeel::ComboBoxLookAndFeel (const juce::String& captionText, juce::Colour textColour,
                                          ComboBoxStringModifier* modifierToOwn,
                                          juce::BorderSize<int> textBorder)
    : caption (captionText.toUpperCase ()), border (textBorder), modifier (modifierToOwn)
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff191919));
    setColour (juce::Label::backgroundColourId, juce::Colour (0xff222324));
    setColour (juce::Label::textColourId, textColour);
    setColour (juce::ComboBox::textColourId, textColour);
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff222324));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffbfbbb0));
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0xffbfbbb0));
    // Fully transparent; drawComboBox paints no outline itself.
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
}

ComboBoxLookAndFeel::~ComboBoxLookAndFeel () = default;

// Without a modifier the text comes back unchanged. Menu items and labels go through here; the
// caption and the nothing-selected text do not.
juce::String ComboBoxLookAndFeel::modified (const juce::String& text) const
{
    return modifier != nullptr ? modifier->modify (text) : text;
}

void ComboBoxLookAndFeel::drawPopupMenuItem (
    juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
    bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
    const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour)
{
    SonivoLookAndFeel::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked,
                                          hasSubMenu, modified (text), shortcutKeyText, icon,
                                          textColour);
}

// Width, height and button x are ignored: the size comes from the box, and the chevron is placed
// from the right border.
void ComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int buttonY,
                                        int buttonW, int buttonH, juce::ComboBox& box)
{
    const int w = box.getWidth (), h = box.getHeight ();
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillAll ();

    // Set before the chevron is drawn, because its size is taken from the current font's ascent.
    g.setFont (getComboBoxFont (box));
    const juce::Rectangle<float> textArea ((float)border.getLeft (), (float)border.getTop (),
                                           (float)(w - border.getLeft () - border.getRight ()),
                                           (float)(h - border.getTop () - border.getBottom ()));

    g.setColour (dimmed (box.findColour (juce::ComboBox::textColourId), box));
    drawFittedLabelText (g, caption, textArea, juce::Justification::centredLeft, 1, 0.7f);

    // The chevron ends at the right border, whatever the button rectangle says.
    const float ascent = g.getCurrentFont ().getAscent ();
    // Limited by the button's height and by its width less the right border; jmax keeps that width
    // from going negative, so a very narrow button gives size 0 and no visible chevron.
    const float size = juce::jmin (0.4f * ascent, (float)buttonH,
                                   (float)juce::jmax (buttonW - border.getRight (), 0));
    const int s = (int)size;
    const float x0 = (float)((w - border.getRight ()) - s);
    // Centres the chevron in the button, then moves it down one pixel, or two when s is odd. With
    // s = 5, buttonY = 0 and buttonH = 24, y0 is 9.5 + 1 + 1 = 11.5 and the tip lies at 16.5.
    const float y0 = (float)buttonY + (float)(buttonH - s) / 2.0f + (float)(s % 2) + 1.0f;
    g.drawLine (x0, y0, x0 + (float)s / 2.0f, y0 + (float)s, 1.5f);
    g.drawLine (x0 + (float)s, y0, x0 + (float)s / 2.0f, y0 + (float)s, 1.5f);
}

juce::Font ComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return getMonoFont ((float)(box.getHeight () - border.getTop () - border.getBottom ()));
}

// The combo box takes ownership of the label. Its border is zero because positionComboBoxText
// already leaves the margins out of the bounds; a border of its own would inset the text a second
// time.
juce::Label* ComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    auto* label = new juce::Label ({}, {});
    label->setBorderSize (juce::BorderSize<int> (0));
    return label;
}

void ComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto font = getComboBoxFont (box);
    // Rounded up so that the item text never starts on the caption's last partial pixel; an empty
    // caption takes no room.
    const int captionWidth = (int)std::ceil (font.getStringWidthFloat (caption));
    const int h = box.getHeight () - border.getTop () - border.getBottom ();
    const int x = border.getLeft () + captionWidth;
    // For a 120 by 24 box with borders 4, 5, 4, 5 and a caption 31 pixels wide: h = 16, x = 36 and
    // the width is 120 - 36 - 5 - 6 = 73.
    label.setBounds (x, border.getTop (),
                     box.getWidth () - x - border.getRight () - (int)(0.4f * (float)h), h);
}

void ComboBoxLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g,
                                                               juce::ComboBox& box,
                                                               juce::Label& label)
{
    g.setColour (dimmed (findColour (juce::ComboBox::textColourId), box));
    const auto font = label.getLookAndFeel ().getLabelFont (label);
    g.setFont (font);
    // The label's bounds are relative to the box, which is also the coordinate space of this
    // Graphics.
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getBounds ());
    // As many lines as fit at full font height, but at least one, even when the area is lower than
    // the font.
    g.drawFittedText (box.getTextWhenNothingSelected (), area, label.getJustificationType (),
                      juce::jmax (1, (int)((float)area.getHeight () / font.getHeight ())),
                      label.getMinimumHorizontalScale ());
}

void ComboBoxLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    SonivoLookAndFeel::drawLabel (g, label, modified (label.getText ()));
}

// positionComboBoxText gives the label the box height less the border, so this matches
// getComboBoxFont and the item text is as large as the caption.
juce::Font ComboBoxLookAndFeel::getLabelFont (juce::Label& label)
{
    return getMonoFont ((float)label.getHeight ());
}
