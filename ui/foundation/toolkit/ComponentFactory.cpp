/*
 * Builds styled controls and hands them to layout sections. An operation creates its control, ties
 * a private look and feel to it where it uses one, styles it, and only then looks up the section
 * at the path. Ownership moves to the section on attachment, so callers get a plain pointer they
 * must not delete. The nested components draw simple shapes from their current size and keep no
 * cached geometry.
 */
#include "ui/foundation/toolkit/ComponentFactory.h"

#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/lookandfeel/ComboBoxLookAndFeel.h"
#include "ui/foundation/lookandfeel/SliderLookAndFeel.h"
#include "ui/foundation/lookandfeel/ToggleButtonLookAndFeel.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

#include <memory>

namespace
{
const juce::Colour white (0xffffffff);

/** Attaches the control, owned, to the section at the path; deletes it when there is none. */
template <typename T>
T* attachOrDelete (tarvon::Layout::Section* root, const juce::String& path,
                   std::unique_ptr<T> control)
{
    // A null root counts as a missing section, so both cases end in the same null result.
    auto* section = root != nullptr ? root->getSection (path) : nullptr;
    if (section == nullptr)
        return nullptr;
    // Released before attaching because the section becomes the owner through the true flag;
    // keeping the unique_ptr as well would delete the control twice.
    auto* attached = control.release ();
    section->attachComponent (attached, true);
    return attached;
}
} // namespace

// The look and feel must come from new and serve this component alone, because the helper deletes
// it. On the component's deletion the helper first sets the look and feel to none, then posts the
// object for deletion, so the component never points at a deleted one. A second call on the same
// component replaces the first look and feel, but the first stays allocated until the component
// goes.
void ComponentFactory::setPrivateLookAndFeel (juce::Component& component,
                                              juce::LookAndFeel* lookAndFeel)
{
    component.setLookAndFeel (lookAndFeel);
    tarvon::ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach (
        component, lookAndFeel, true, new tarvon::ComponentOwnedLookAndFeelDeleteHelper ());
}

//==============================================================================
void ComponentFactory::LabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto font = getLabelFont (label);
    g.setFont (font);
    g.setColour (label.findColour (juce::Label::textColourId));
    // A label sits in a column sized as a share of the page, left of the control it names: a
    // left-aligned text keeps half a font height clear at its right end, and a text wider than
    // its room is narrowed (down to 0.7) before it is shortened with an ellipsis. A value shown
    // right-aligned beside its name (the tooltip delay) takes its whole column; the name's own
    // clearance keeps the two apart.
    const auto justification = label.getJustificationType ();
    auto area = label.getLocalBounds ();
    // A label 100 wide and 20 high has a font height of 20, so 10 pixels go and the text gets 90.
    // centredLeft passes the test because it contains the left flag.
    if (justification.testFlags (juce::Justification::left))
        area.removeFromRight (juce::roundToInt (font.getHeight () * 0.5f));
    g.drawFittedText (label.getText (), area, justification, 1, 0.7f);
}

juce::Font ComponentFactory::LabelLookAndFeel::getLabelFont (juce::Label& label)
{
    // Only the typeface and style of the label's own font survive: a label 24 pixels high draws at
    // 24 even though createLabel sets 18. Resizing the label therefore resizes its text.
    return label.getFont ().withHeight ((float)label.getHeight ());
}

juce::Colour ComponentFactory::LineComponent::lineColour ()
{
    const juce::Colour base (0xffbfbbb0);
    // The cast cuts the fraction off: red 0xbf is 191, which gives 136.4 and so 136, while blue
    // 0xb0 is 176, which gives 125.7 and so 125. Alpha is passed on unscaled.
    const auto scaled = [] (juce::uint8 c) { return (juce::uint8) ((float)c * 0.71428573f); };
    return juce::Colour (scaled (base.getRed ()), scaled (base.getGreen ()),
                         scaled (base.getBlue ()), base.getAlpha ());
}

void ComponentFactory::LineComponent::paint (juce::Graphics& g)
{
    g.setColour (lineColour ());
    // Integer division picks the row: a height of 9 draws row 4, a height of 10 draws row 5, the
    // lower of the two middle ones.
    if (getWidth () > 0)
        g.fillRect (0, getHeight () / 2, getWidth (), 1);
}

void ComponentFactory::RectComponent::paint (juce::Graphics& g)
{
    g.fillAll (colour);
}

ComponentFactory::ArrowDownComponent::ArrowDownComponent (juce::Colour colourToUse,
                                                          juce::Button* buttonToPress)
    : colour (colourToUse), button (buttonToPress)
{
    // The colour chosen in paint depends on the mouse position, so the component has to repaint
    // when the mouse enters or leaves.
    setRepaintsOnMouseActivity (true);
}

void ComponentFactory::ArrowDownComponent::mouseDown (const juce::MouseEvent&)
{
    // The pointer is kept as a plain component and cast back here; a null one, deleted or never
    // given, fails the cast and the press does nothing. triggerClick posts the click, so the
    // button's handlers run after this mouse event has returned.
    if (auto* target = dynamic_cast<juce::Button*> (button.getComponent ()))
        target->triggerClick ();
}

void ComponentFactory::ArrowDownComponent::paint (juce::Graphics& g)
{
    g.setColour (isMouseOver (false) && isEnabled () ? juce::Colour (0xffff5c00) : colour);
    const float w = (float)getWidth (), h = (float)getHeight ();
    juce::Path arrow;
    // The line runs from the top centre to the bottom centre, which makes the arrow point down. At
    // 20 by 10 the shaft is 12 wide and the head 20 wide and 6.5 long.
    arrow.addArrow ({0.5f * w, 0.0f, 0.5f * w, h}, 0.6f * w, w, 0.65f * h);
    g.fillPath (arrow);
}

//==============================================================================
juce::Label* ComponentFactory::createLabel (tarvon::Layout::Section* root, const juce::String& path,
                                            const juce::String& text, bool bold)
{
    auto* label = new juce::Label ({}, text);
    setPrivateLookAndFeel (*label, new LabelLookAndFeel ());
    label->setFont (bold ? getMonoBoldFont (18.0f) : getMonoFontSecondary (18.0f));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, white);
    label->setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    label->setBorderSize (juce::BorderSize<int> (0));

    // The label is not held by a unique_ptr as the other controls are: without a section it still
    // goes back to the caller, who then has to delete it.
    if (auto* section = root != nullptr ? root->getSection (path) : nullptr)
        section->attachComponent (label, true);
    return label;
}

juce::ToggleButton* ComponentFactory::createToggleButton (tarvon::Layout::Section* root,
                                                          const juce::String& path,
                                                          const juce::String& text)
{
    // The unique_ptr keeps the button until attachOrDelete takes it. If no section is found,
    // deleting the button also triggers the helper from setPrivateLookAndFeel, so its look and
    // feel goes too.
    auto button = std::make_unique<juce::ToggleButton> ();
    setPrivateLookAndFeel (*button, new ToggleButtonLookAndFeel ());
    button->setButtonText (text);
    button->setColour (juce::ToggleButton::tickColourId, white);
    button->setColour (juce::ToggleButton::textColourId, white);
    return attachOrDelete (root, path, std::move (button));
}

juce::ComboBox* ComponentFactory::createComboBox (tarvon::Layout::Section* root,
                                                  const juce::String& path)
{
    auto box = std::make_unique<juce::ComboBox> ();
    // The border reads top, left, bottom, right: 2 pixels above and below, 4 at the sides.
    setPrivateLookAndFeel (
        *box, new ComboBoxLookAndFeel ({}, white, nullptr, juce::BorderSize<int> (2, 4, 2, 4)));
    box->setEditableText (false);
    box->setJustificationType (juce::Justification::centredLeft);
    box->setTextWhenNothingSelected ({});
    box->setTextWhenNoChoicesAvailable (" (no choices)");
    return attachOrDelete (root, path, std::move (box));
}

juce::Slider* ComponentFactory::createSlider (tarvon::Layout::Section* root,
                                              const juce::String& path)
{
    auto slider = std::make_unique<juce::Slider> ();
    setPrivateLookAndFeel (*slider, new SliderLookAndFeel ());
    // An interval of 0 means values are continuous and do not snap to steps. A caller that needs
    // another range sets it on the returned slider.
    slider->setRange (0.0, 10.0, 0.0);
    slider->setSliderStyle (juce::Slider::LinearHorizontal);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    return attachOrDelete (root, path, std::move (slider));
}

juce::TextEditor* ComponentFactory::createTextEditor (tarvon::Layout::Section* root,
                                                      const juce::String& path)
{
    // No private look and feel is set here, so the editor draws with the one it inherits from its
    // parents or the default; only the text and background colours are its own.
    auto editor = std::make_unique<juce::TextEditor> ();
    editor->setMultiLine (false);
    // Return is reported to the editor's listeners instead of adding a line feed.
    editor->setReturnKeyStartsNewLine (false);
    editor->setReadOnly (false);
    editor->setScrollbarsShown (true);
    editor->setCaretVisible (true);
    editor->setPopupMenuEnabled (true);
    editor->setColour (juce::TextEditor::textColourId, white);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff222324));
    editor->setText ({}, true);
    return attachOrDelete (root, path, std::move (editor));
}
