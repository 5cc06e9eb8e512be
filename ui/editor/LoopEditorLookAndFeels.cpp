/*
 * Paints the loop editor's pop-ups, fields, buttons and sliders as flat shapes, in three levels of
 * inheritance. The base constructor fills a colour table that the draw methods mostly read back
 * through findColour. The time editor's look adds button colours, number-only text boxes and its
 * own slider, and the icon look replaces just the button painting, with its layout worked out by
 * two static helpers. Both label painters share one function that scales text to the label's
 * height.
 */
#include "ui/editor/LoopEditorLookAndFeels.h"

#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/player/SonivoPalette.h"

// ---------------------------------------------------------------------------------------------
OrangePopupLookAndFeel::OrangePopupLookAndFeel ()
{
    setColour (juce::ComboBox::textColourId, SonivoPalette::brightTextColour);
    setColour (juce::ComboBox::arrowColourId, SonivoPalette::greyColour);
    setColour (juce::ComboBox::buttonColourId, SonivoPalette::greyColour);
    setColour (juce::ComboBox::outlineColourId, SonivoPalette::frameColour);
    setColour (juce::ComboBox::backgroundColourId, SonivoPalette::barColour);
    setColour (juce::PopupMenu::textColourId, SonivoPalette::iconColour);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000u));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff000000u));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, SonivoPalette::iconColour);
    setColour (juce::Label::textColourId, SonivoPalette::brightTextColour);
    setColour (juce::Label::backgroundColourId, SonivoPalette::barColour);
    setColour (juce::TextEditor::backgroundColourId, SonivoPalette::frameColour);
}

void OrangePopupLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor&)
{
    // The look-and-feel's colour, not the editor's own: every field of these views matches.
    g.setColour (findColour (juce::TextEditor::backgroundColourId));
    g.fillRect (g.getClipBounds ());
}

void OrangePopupLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                    juce::TextEditor& editor)
{
    // Unlike the background, the outline colour is asked of the editor, so a single field can have
    // its own.
    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void OrangePopupLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool,
                                                bool, bool isHighlighted, bool, bool,
                                                const juce::String& text, const juce::String&,
                                                const juce::Drawable*, const juce::Colour* textColour)
{
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        // The highlight stays one pixel inside the item: a 100 x 20 area gets a 98 x 18 bar. The
        // clamps stop tiny areas from giving a negative size.
        g.fillRect (area.getX () + 1, area.getY () + 1, juce::jmax (0, area.getWidth () - 2),
                    juce::jmax (0, area.getHeight () - 2));
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour (colour);
    g.setFont (getPopupMenuFont ());
    drawFittedLabelText (g, text,
                         juce::Rectangle<float> (5.0f, 0.0f, (float) area.getWidth () - 5.0f, (float) area.getHeight ()),
                         juce::Justification::centredLeft, 1, 0.7f);
}

juce::Font OrangePopupLookAndFeel::getPopupMenuFont () { return getMonoFontSecondary (16.0f); }

void OrangePopupLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int buttonX, int buttonY,
                                           int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setColour (findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, box.getWidth (), box.getHeight ());

    // The chevron is half the current font's ascent in width and height, centred in the button
    // area. With ascent 12 and a 20 x 20 button at (80, 0), a is 6, so the arms run from (87, 7)
    // and (93, 7) to (90, 13).
    const float a = g.getCurrentFont ().getAscent () / 2.0f;
    const juce::Point<float> topLeft ((float) buttonX + ((float) buttonW - a) / 2.0f,
                                      (float) buttonY + ((float) buttonH - a) / 2.0f);
    const auto topRight = topLeft + juce::Point<float> (a, 0.0f);
    const auto bottom = topLeft + juce::Point<float> (a / 2.0f, a);
    juce::Path chevron;
    chevron.addLineSegment ({topLeft, bottom}, 1.0f);
    chevron.addLineSegment ({topRight, bottom}, 1.0f);
    g.setColour (findColour (juce::ComboBox::buttonColourId));
    // Each arm is already a closed outline one pixel thick; stroking it adds 0.55 pixel on either
    // side, so the arms come out about 2.1 pixels wide.
    g.strokePath (chevron, juce::PathStrokeType (1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

namespace
{
/** Label text in the label's colour, inset, at 0.9 of the inner height, without ellipsis. */
void drawInsetLabel (juce::Graphics& g, juce::Label& label, const juce::BorderSize<float>& inset)
{
    g.setColour (label.findColour (juce::Label::textColourId));
    const auto area = inset.subtractedFrom (label.getLocalBounds ().toFloat ());
    // The label's font keeps its typeface and style but not its height. A label 24 high with an
    // inset of 2 has 20 left, so the text is 18 high.
    g.setFont (label.getFont ().withHeight (0.9f * area.getHeight ()));
    g.drawText (label.getText (), area, label.getJustificationType (), false);
}
} // namespace

void OrangePopupLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawInsetLabel (g, label, labelInset);
}

// ---------------------------------------------------------------------------------------------
juce::TextEditor* TimeXYEditorLookAndFeel::RestrictedLabel::createEditorComponent ()
{
    auto* editor = juce::Label::createEditorComponent ();
    // The filter checks length and single characters, not number syntax: a minus sign is refused,
    // but 1.2.3 gets through. Passing true hands ownership of the filter to the editor.
    editor->setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (20, "0123456789."), true);
    return editor;
}

TimeXYEditorLookAndFeel::TimeXYEditorLookAndFeel ()
{
    setColour (juce::TextButton::textColourOnId, SonivoPalette::accentColour);
    setColour (juce::TextButton::textColourOffId, SonivoPalette::labelTextColour);
}

void TimeXYEditorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                    bool, bool isButtonDown)
{
    g.setColour (isButtonDown || button.getToggleState () ? SonivoPalette::frameColour : SonivoPalette::barColour);
    g.fillRect (0, 0, button.getWidth (), button.getHeight ());
}

void TimeXYEditorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const float h = (float) button.getHeight ();
    g.setFont (getMonoFontSecondary (0.8f * h));
    g.setColour (button.findColour (button.getToggleState () ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    drawFittedLabelText (g, button.getButtonText (), juce::Rectangle<float> (0.0f, 0.0f, (float) button.getWidth (), h),
                         juce::Justification::centred, 1, 0.7f);
}

// The combo box takes ownership of the label, so each call must return a new one.
juce::Label* TimeXYEditorLookAndFeel::createComboBoxTextBox (juce::ComboBox&) { return new RestrictedLabel (); }

void TimeXYEditorLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawInsetLabel (g, label, labelInset);
}

void TimeXYEditorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int, int width, int height,
                                                float sliderPos, float, float, juce::Slider::SliderStyle,
                                                juce::Slider&)
{
    // Drawn about the slider's own vertical centre, whatever the text box leaves as y.
    const float cy = (float) (height / 2);
    g.setColour (SonivoPalette::accentDarkColour);
    g.drawLine ((float) x, cy, (float) (x + width), cy, 2.0f);
    // At height 20 the centre mark covers y = 3 to 16. Below height 8 nothing would be left of it,
    // so it is skipped.
    if (height >= 8)
        g.fillRect ((float) (x + width / 2), 3.0f, 1.0f, (float) (height - 7));
    // At height 20, cy is 10 and r is 6; the 3-pixel line reaches 1.5 further, so the ring spans
    // 2.5 to 17.5 and stays inside the slider.
    const float r = cy - 4.0f;
    g.setColour (SonivoPalette::accentColour);
    g.drawEllipse (sliderPos - r, cy - r, 2.0f * r, 2.0f * r, 3.0f);
}

// JUCE's usual slider layout insets the track by this radius at both ends, which keeps the ring
// whole at the extreme positions: at height 20 it gets 10 and needs 7.5.
int TimeXYEditorLookAndFeel::getSliderThumbRadius (juce::Slider& slider) { return slider.getHeight () / 2; }

// ---------------------------------------------------------------------------------------------
juce::Rectangle<float> IconButtonLookAndFeel::iconSquare (float w, float h)
{
    const float mx = 0.1f * w;
    const float my = 0.15f * h;
    // The smaller inner side decides, so the icon stays square. A 100 x 30 button has margins 10
    // and 4.5 and min(80, 21) = 21, giving a square at (10, 4.5) with side 21.
    const float s = juce::jmax (0.0f, juce::jmin (w - 2.0f * mx, h - 2.0f * my));
    return {mx, my, s, s};
}

juce::Rectangle<float> IconButtonLookAndFeel::textArea (float w, float h)
{
    const auto square = iconSquare (w, h);
    const float mx = square.getX ();
    const float my = square.getY ();
    const float s = square.getWidth ();
    // For the same 100 x 30 button the text starts at 10 + 21 + 10 = 41 and is 69 - 20 = 49 wide,
    // so it ends at 90 and leaves a margin of 10.
    return {mx + s + mx, my, juce::jmax (0.0f, w - (mx + s)) - 2.0f * mx, h - 2.0f * my};
}

void IconButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool, bool isButtonDown)
{
    const bool on = button.getToggleState ();
    g.setColour (isButtonDown || on ? SonivoPalette::frameColour : SonivoPalette::barColour);
    g.fillRect (0, 0, button.getWidth (), button.getHeight ());

    const auto square = iconSquare ((float) button.getWidth (), (float) button.getHeight ());
    g.setColour (on ? SonivoPalette::accentColour : juce::Colour (0xff000000u));
    g.fillRect (square);
    juce::Path ring;
    // A full-turn pie with a hole of 0.68 makes the ring: for side 21 the radii are 10.5 and 7.14.
    // It is filled after the square, whose colour still shows in the hole and corners.
    ring.addPieSegment (square, 0.0f, juce::MathConstants<float>::twoPi, 0.68f);
    g.setColour (juce::Colour (0xffffffffu));
    g.fillPath (ring);
}

void IconButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOver, bool)
{
    const float w = (float) button.getWidth ();
    const float h = (float) button.getHeight ();
    g.setFont (juce::Font (0.8f * h));
    // Hovering lights the text just as the on state does. The colours come straight from the
    // palette, so text colours set on a button have no effect here.
    g.setColour (button.getToggleState () || isMouseOver ? SonivoPalette::accentColour : SonivoPalette::labelTextColour);
    drawFittedLabelText (g, button.getButtonText (), textArea (w, h), juce::Justification::centred, 1, 0.7f);
}
