#pragma once

#include "ui/foundation/layout/Section.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes the standard controls of the settings pages already styled and placed: each
    operation creates one control, gives it a private look and feel where it needs one (tied to
    the control's lifetime), sets its fonts, colours and behaviour and attaches it, owned, to
    the section found by path under the given section. Also holds the small drawing components
    that views put into sections.

    The operations are static and keep nothing. A path that names no section is reported on
    the standard error stream by the lookup; createLabel then hands the unattached label to
    the caller, the other operations delete the control and return null.
    Threads: message thread only. */
class ComponentFactory
{
public:
    /** Draws the label's text in its font resized to the label's height, placed by the
        label's justification (the factory's labels are centred left; a left-aligned text keeps
        half a font height clear at its right end), narrowed to fit and only then shortened
        with an ellipsis; no background, no outline. */
    class LabelLookAndFeel : public SonivoLookAndFeel
    {
    public:
        void drawLabel (juce::Graphics&, juce::Label&) override;
        juce::Font getLabelFont (juce::Label&) override;
    };

    /** A separator: one pixel row in the middle of the component. */
    class LineComponent : public juce::Component
    {
    public:
        /** 0xffbfbbb0 with red, green and blue × 0.71428573, truncated: 0xff88857d. */
        static juce::Colour lineColour ();
        void paint (juce::Graphics&) override;
    };

    /** A rectangle filled with one colour. */
    class RectComponent : public juce::Component
    {
    public:
        explicit RectComponent (juce::Colour colourToUse) : colour (colourToUse) {}
        void paint (juce::Graphics&) override;

        juce::Colour colour;
    };

    /** A down arrow that clicks a button when pressed; orange while the mouse is over it and
        it is enabled. A deleted button is ignored. */
    class ArrowDownComponent : public juce::Component
    {
    public:
        ArrowDownComponent (juce::Colour colourToUse, juce::Button* buttonToPress);
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        juce::Colour colour;
        juce::Component::SafePointer<juce::Component> button;
    };

    /** An 18-pixel label (bold or regular), never editable. */
    static juce::Label* createLabel (tarvon::Layout::Section* root, const juce::String& path,
                                     const juce::String& text, bool bold);
    static juce::ToggleButton* createToggleButton (tarvon::Layout::Section* root,
                                                   const juce::String& path,
                                                   const juce::String& text);
    /** " (no choices)" while it has no items. */
    static juce::ComboBox* createComboBox (tarvon::Layout::Section* root, const juce::String& path);
    /** 0 to 10, linear horizontal, no text box. */
    static juce::Slider* createSlider (tarvon::Layout::Section* root, const juce::String& path);
    /** One line, white on 0xff222324. */
    static juce::TextEditor* createTextEditor (tarvon::Layout::Section* root,
                                               const juce::String& path);

    /** Sets a look and feel owned by the component: detached and deleted with it. */
    static void setPrivateLookAndFeel (juce::Component& component, juce::LookAndFeel* lookAndFeel);
};
