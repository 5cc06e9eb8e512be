/*
 * Builds the help overlay of the VIVARO pool as a tree of layout sections and fills it with
 * components. build applies the markup from the outside in, attaches components by path and then
 * connects the live parts: the manager gets the combo box, a presenter writes the library's sample
 * count into a label, and the help button shows or hides the explaining sections. The names in the
 * markup, the attach paths and helpSections must agree, because they are matched as text. The
 * caller receives the finished tree.
 */
#include "ui/browser/VivaroPoolOverlay.h"

#include "engine/settings/SonivoSettings.h"
#include "ui/browser/VivaroPoolUIComponentManager.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/lookandfeel/ComboBoxLookAndFeel.h"
#include "ui/foundation/lookandfeel/ToggleButtonLookAndFeel.h"
#include "ui/foundation/toolkit/ComponentFactory.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"
#include "ui/foundation/toolkit/DrawableResizeHelperComponent.h"

namespace
{
const juce::Colour overlayLight (0xffbfbbb0);
const juce::Colour overlayAccent (0xffff5c00);
const juce::Colour overlayDark (0xff191919);
const juce::Colour overlayMuted (0xffb9b9a4);
const juce::Colour overlayBoxFill (0xff090909);

using tarvon::Layout::BasicArranger;
using tarvon::Layout::Section;

void arrangeHorizontally (Section* section, int spacerPlacement = 0)
{
    if (section != nullptr)
        section->arranger = std::make_unique<BasicArranger> (BasicArranger::horizontal, BasicArranger::SpacerSize{},
                                                             spacerPlacement);
}

juce::Label* makeTextLabel (const juce::String& text, juce::Justification justification)
{
    auto* label = new juce::Label ({}, text);
    label->setJustificationType (justification);
    label->setBorderSize (juce::BorderSize<int> (6, 10, 6, 10));
    label->setColour (juce::Label::textColourId, overlayMuted);
    return label;
}

// Takes over the component in either case: when the path matches no section, it is deleted. build
// goes on using the combo box, the count label and the help button after attaching them, so their
// paths must exist in the markup.
void attach (Section& overlay, const juce::String& path, juce::Component* component)
{
    if (auto* section = overlay.findSection (path))
        section->attachComponent (component, true);
    else
        delete component;
}

juce::ComboBox* makePoolComboBox ()
{
    auto* box = new juce::ComboBox ();
    ComponentFactory::setPrivateLookAndFeel (
        *box, new ComboBoxLookAndFeel ({}, overlayDark, new ComboBoxLookAndFeel::ToUpperCaseModifier (),
                                       juce::BorderSize<int> (2, 4, 2, 4)));
    box->setJustificationType (juce::Justification::centredLeft);
    box->setTextWhenNothingSelected ({});
    box->setColour (juce::ComboBox::textColourId, overlayDark);
    box->setColour (juce::ComboBox::backgroundColourId, overlayLight);
    // While the text is edited the colours swap: light text on a dark field instead of dark on
    // light.
    box->setColour (juce::Label::backgroundWhenEditingColourId, overlayDark);
    box->setColour (juce::Label::textWhenEditingColourId, overlayLight);
    box->setColour (juce::CaretComponent::caretColourId, overlayDark);
    return box;
}
} // namespace

// Row3 is listed only by its Top part. Row3/Bottom holds the combo box, the count and the help
// button itself, so it must stay visible for help to be switched on again.
const char* const VivaroPoolOverlay::helpSections[4] = { "Row1", "Row2", "Row3/Top", "Row4" };

//==============================================================================
void BackgroundBox::paint (juce::Graphics& g)
{
    g.fillAll (overlayBoxFill);
    g.setColour (overlayLight);
    g.drawRect (0, 0, getWidth (), getHeight (), 1);
}

void LineComponent::paint (juce::Graphics& g)
{
    // The segment itself has no thickness; the stroke below gives it its 2 pixels. The integer
    // division drops the half: a width of 7 puts a vertical line at x = 3.
    juce::Path path;
    if (vertical)
        path.addLineSegment ({ (float) (getWidth () / 2), 0.0f, (float) (getWidth () / 2), (float) getHeight () }, 0.0f);
    else
        path.addLineSegment ({ 0.0f, (float) (getHeight () / 2), (float) getWidth (), (float) (getHeight () / 2) }, 0.0f);
    g.setColour (overlayLight);
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

ToggleButtonIcon::~ToggleButtonIcon () = default;

//==============================================================================
VivaroOverlayHelpButton::VivaroOverlayHelpButton (tarvon::Layout::Section* overlayRoot)
    : juce::TextButton ("?"), root (overlayRoot)
{
}

void VivaroOverlayHelpButton::clicked ()
{
    // A click toggles the button before this runs, so the state read here is already the new one.
    // build also calls this directly to apply the starting state.
    const bool on = getToggleState ();
    if (root != nullptr)
        for (const auto* path : VivaroPoolOverlay::helpSections)
            if (auto* section = root->findSection (path))
                section->setVisibility (on ? tarvon::Layout::Visibility::visible : tarvon::Layout::Visibility::hidden);

    // Only switching help off is recorded; nothing here sets the value back to false. build reads
    // it to decide whether help starts open.
    if (!on)
        if (auto* settings = SonivoSettings::getInstance ())
            settings->vivroPoolOverlayHelpWasClosedOnce.value.set (true);
}

//==============================================================================
VivaroPoolItemPresenter::VivaroPoolItemPresenter (juce::Component::SafePointer<juce::Label> countLabel,
                                                  SonivoSampleLibrary* libraryToUse)
    : label (countLabel), library (libraryToUse)
{
    // The library is held by a plain pointer that the destructor uses again, so it must outlive
    // the presenter. The label is held weakly and may go first.
    if (library != nullptr)
        library->addChangeListener (this);
}

VivaroPoolItemPresenter::~VivaroPoolItemPresenter ()
{
    if (library != nullptr)
        library->removeChangeListener (this);
}

void VivaroPoolItemPresenter::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The message carries no number, so the count is read from the library each time.
    if (label != nullptr && library != nullptr)
        label->setText (juce::String (library->getCurrentVivaroPoolSampleCount ()), juce::dontSendNotification);
}

//==============================================================================
juce::Path VivaroPoolOverlay::createIconPath ()
{
    // The icon is a 20 by 20 rounded square with five round holes. Non-zero winding is turned off,
    // so the even-odd rule applies and the circles inside the square are cut out.
    juce::Path path;
    path.addRoundedRectangle (0.0f, 0.0f, 20.0f, 20.0f, 4.0f);
    path.setUsingNonZeroWinding (false);
    // The first entry names std::pair, which sets the element type for the braced entries after
    // it. Each centre is moved by the radius of 1.8, so the dot at (5.5, 5.5) covers 3.7 to 7.3 in
    // both directions.
    for (const auto& [x, y] : { std::pair{ 5.5f, 5.5f }, { 14.5f, 5.5f }, { 10.0f, 10.0f }, { 5.5f, 14.5f }, { 14.5f, 14.5f } })
        path.addEllipse (x - 1.8f, y - 1.8f, 3.6f, 3.6f);
    return path;
}

std::unique_ptr<Section> VivaroPoolOverlay::build (SonivoSampleLibrary* library, VivaroPoolUIComponentManager& manager)
{
    auto overlay = std::make_unique<Section> ("Overlay");
    overlay->arranger = std::make_unique<BasicArranger> (BasicArranger::vertical, BasicArranger::SpacerSize{}, 0);
    // The stated heights add up to 0.705, and Row4 states none. These sections must exist before
    // the lookups below can find them.
    overlay->applyMarkup ("spacer relativeHeight=0.005, Row1 relativeHeight=0.05, spacer relativeHeight=0.05, "
                          "Row2 relativeHeight=0.05, spacer relativeHeight=0.1, Row3 relativeHeight=0.3, "
                          "spacer relativeHeight=0.15, Row4",
                          {});

    if (auto* row = overlay->findSection ("Row1"))
    {
        arrangeHorizontally (row);
        row->applyMarkup ("Content relativeWidth=0.5 arrange=horizontal { Line relativeWidth=0.15, "
                          "Box arrange=horizontal { Icon relativeSize=[0.15 0.35], Text } }",
                          {});
    }
    if (auto* row = overlay->findSection ("Row2"))
    {
        arrangeHorizontally (row);
        row->applyMarkup ("Content relativeWidth=0.5 arrange=horizontal { Line relativeWidth=0.15, "
                          "Box arrange=horizontal { spacer relativeWidth=0.03, Icon relativeHeight=0.7 "
                          "relativeWidth=0.12, Text } }",
                          {});
    }
    if (auto* row = overlay->findSection ("Row3"))
        row->applyMarkup ("Top relativeHeight=0.17 relativeWidth=0.65 justification=centred { Box { Text } }, "
                          "spacer relativeHeight=0.05, Bottom arrange=horizontal { Line, Box relativeWidth=0.65, spacer }",
                          {});
    if (auto* row = overlay->findSection ("Row4"))
    {
        arrangeHorizontally (row, BasicArranger::before | BasicArranger::after);
        row->applyMarkup ("Content relativeWidth=0.8 { Spacer, Box relativeWidth=0.8 { TextBottom arrange=vertical }, "
                          "Lines arrange=horizontal relativeHeight=0.15 { Line1 relativeWidth=0.116, "
                          "Line2 relativeWidth=0.175 } }",
                          {});
    }
    // This section comes from Row3's markup, so the lookup has to follow it. Its own markup adds
    // the nested places for the combo box, the count label and the help button.
    if (auto* box = overlay->findSection ("Row3/Bottom/Box"))
    {
        arrangeHorizontally (box);
        box->applyMarkup ("spacer, Content relativeWidth=0.85 { spacer relativeHeight=0.03, Top arrange=horizontal { "
                          "Left relativeWidth=0.56 { Text, Box padding=5 { ComboBox } }, spacer relativeWidth=0.05, "
                          "Right { Text, Box padding=5 { Label } } }, Bottom { Text1, Text2 }, "
                          "spacer relativeHeight=0.03 }, Right { Button relativeHeight=0.2 }",
                          {});
    }

    auto& o = *overlay;
    const auto left = juce::Justification::centredLeft;
    const auto centred = juce::Justification::centred;

    attach (o, "Row1/*/Line", new LineComponent (false));
    attach (o, "Row1/*/Box", new BackgroundBox ());
    {
        auto* drawable = new juce::DrawablePath ();
        drawable->setPath (createIconPath ());
        drawable->setFill (overlayAccent);
        auto* icon = new DrawableResizeHelperComponent<juce::DrawablePath> (drawable);
        icon->setOpaque (false);
        attach (o, "Row1/*/Icon", icon);
    }
    attach (o, "Row1/*/Text", makeTextLabel ("Open/Close VIVARO Pool", left));

    attach (o, "Row2/*/Line", new LineComponent (false));
    attach (o, "Row2/*/Box", new BackgroundBox ());
    {
        // A toggle button serves as a picture of a ticked box: it is switched on and disabled, so
        // clicks do not change it.
        auto* tick = new ToggleButtonIcon ();
        tick->setToggleState (true, juce::dontSendNotification);
        tick->setEnabled (false);
        tick->setColour (juce::ToggleButton::tickColourId, overlayMuted);
        ComponentFactory::setPrivateLookAndFeel (*tick, new ToggleButtonLookAndFeel ());
        attach (o, "Row2/*/Icon", tick);
    }
    attach (o, "Row2/*/Text", makeTextLabel ("Create new VIVARO Pool", left));

    attach (o, "Row3/*/Line", new LineComponent (false));
    attach (o, "Row3/*/Top/Box", new BackgroundBox ());
    attach (o, "Row3/*/Top/*/Text", makeTextLabel ("Save, Load, Delete and Rename VIVARO Pools", left));
    attach (o, "Row3/*/Bottom/Box", new BackgroundBox ());
    attach (o, "Row3/*/Bottom/*/Left/Text", makeTextLabel ("Active VIVARO Pool", left));
    attach (o, "Row3/*/Bottom/*/Left/Box", new BackgroundBox ());

    auto* comboBox = makePoolComboBox ();
    attach (o, "Row3/*/Bottom/*/Left/Box/ComboBox", comboBox);

    attach (o, "Row3/*/Bottom/*/Right/Text", makeTextLabel ("contains now", left));
    attach (o, "Row3/*/Bottom/*/Right/Box", new BackgroundBox ());

    auto* countLabel = new juce::Label ({}, {});
    countLabel->setBorderSize (juce::BorderSize<int> (0));
    countLabel->setJustificationType (centred);
    countLabel->setColour (juce::Label::backgroundColourId, overlayLight);
    countLabel->setColour (juce::Label::textColourId, overlayDark);
    attach (o, "Row3/*/Bottom/*/Right/Box/Label", countLabel);
    // The text follows the section's height: 40 pixels give a font height of 30. The font is set
    // only when it differs, which spares the work on resizes that change the width alone.
    if (auto* section = o.findSection ("Row3/*/Bottom/*/Right/Box/Label"))
        section->addResizeCallback ([countLabel] (Section& s)
        {
            const auto font = countLabel->getFont ().withHeight (0.75f * (float) s.bounds.getHeight ());
            if (font != countLabel->getFont ())
            {
                countLabel->setFont (font);
                countLabel->repaint ();
            }
        });

    attach (o, "Row3/Bottom/Box/Content/Bottom/Text1", makeTextLabel ("Loops and Samples", centred));
    attach (o, "Row3/Bottom/Box/Content/Bottom/Text2", makeTextLabel ("higher numbers guarantee better results", centred));

    // The button keeps a plain pointer to the root section. Returning the unique_ptr moves only
    // the ownership, so that address stays valid.
    auto* helpButton = new VivaroOverlayHelpButton (overlay.get ());
    helpButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    helpButton->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    helpButton->setColour (juce::TextButton::textColourOffId, overlayAccent);
    helpButton->setColour (juce::TextButton::textColourOnId, overlayAccent);
    // Without this a click would leave the toggle state unchanged and clicked would see the same
    // value each time.
    helpButton->setClickingTogglesState (true);
    attach (o, "Row3/Bottom/Box/Right/Button", helpButton);

    attach (o, "Row4/*/Box", new BackgroundBox ());
    attach (o, "Row4/*/TextBottom",
            makeTextLabel ("Randomly load new VIVARO samples on selected Keys/Pads by pressing the VIVARO button.", centred));
    attach (o, "Row4/*/Line1", new LineComponent (true));
    if (auto* section = o.findSection ("Row4/*/Line1"))
        section->setVisibility (tarvon::Layout::Visibility::hidden);
    attach (o, "Row4/*/Line2", new LineComponent (true));

    // The pool manager fills the combo box now; the count shows after the library's change
    // message, which is sent at once when anything listens.
    manager.comboBox = comboBox;
    manager.changeListenerCallback (library);

    // The constructor registers with the library, so the presenter must exist before the change
    // message below, or the first count could be missed.
    auto* presenter = new VivaroPoolItemPresenter (countLabel, library);
    // Deleted with the label, not a message later: the overlay goes with the main view, and
    // the library the presenter listens to may go right after it.
    tarvon::ComponentOwnedObjectDeleteHelper<VivaroPoolItemPresenter>::attach (*countLabel, presenter, false);
    if (library != nullptr)
        library->sendChangeMessage ();

    // Without a settings object help starts open, as it does while the stored value is false.
    bool helpClosedOnce = false;
    if (auto* settings = SonivoSettings::getInstance ())
        helpClosedOnce = settings->vivroPoolOverlayHelpWasClosedOnce.value.get ();
    // Setting the state silently does not run clicked, so it is called by hand. A stored true
    // gives a button that is off and hidden sections; clicked then stores the same true once more.
    helpButton->setToggleState (!helpClosedOnce, juce::dontSendNotification);
    helpButton->clicked ();

    return overlay;
}
