/*
 * Assembles the about box from a tabbed component with one text page and a close button laid over
 * the tab bar's right end. The page rebuilds its attributed text whenever its size changes, and
 * paint only draws the stored result. The close button acts through the command manager and does
 * not touch the box itself.
 */
#include "ui/player/AboutComponent.h"

#include "library/schema/VersionString.h"
#include "ui/foundation/drawing/ButtonImages.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

#ifndef SONIVO_BUILD_ID
    // Used only when the build does not define the id.
    #define SONIVO_BUILD_ID "0000000"
#endif

juce::String getBuildId ()
{
    return SONIVO_BUILD_ID;
}

//==============================================================================
AboutBoxContent::AboutBoxContent ()
{
    text.setLineSpacing (0.0f);
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setReadingDirection (juce::AttributedString::natural);
}

// Empty strings become blank lines when resized() joins the list. The empty first entry matters:
// it puts a line break directly after the title, without which the version would run on in the
// title's line.
juce::StringArray AboutBoxContent::createLines ()
{
    return {"",
            "Version " + getVersionString () + " (" + getBuildId () + ")",
            "",
            "",
            "Concept & Idea",
            "Mara Lindqvist",
            "Jonas Okafor",
            "Elin Varga",
            "",
            "Software Development",
            "tarvon audio GmbH",
            "",
            "Interface Design",
            "Idea: Mara Lindqvist",
            "Realization: Pavel Rusu (v3)",
            "Ines Dumont (v2)",
            "",
            "Technologies",
            "Durmix Pro time stretching, the tarvon FX pack and Intonix pitch correction by tarvon audio GmbH",
            "",
            // The framework actually linked, in the form "JUCE v7.0.5".
            juce::SystemStats::getJUCEVersion ()};
}

void AboutBoxContent::resized ()
{
    // The line height is 2.5 % of the component's height and the title is 3.75 times that: at a
    // height of 400, 10 and 37.5.
    const auto fontHeight = (float) ((double) getHeight () * 0.025);

    // Appending adds to what is there, so the old text has to go first or it would pile up with
    // each resize.
    text.clear ();
    text.append ("SONIVO 3", getMonoFontSecondary (3.75f * fontHeight));
    text.append (createLines ().joinIntoString ("\r\n"), getMonoFontSecondary (fontHeight));
    text.setJustification (juce::Justification::centred);
    // Colours the whole string as it stands, so it comes after both appends.
    text.setColour (juce::Colour (0xffb9b9a3));
    repaint ();
}

void AboutBoxContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff353838));
    text.draw (g, getLocalBounds ().toFloat ());
}

//==============================================================================
void AboutComponent::TabbedComponentLookAndFeel::drawTabButton (juce::TabBarButton& button,
                                                                juce::Graphics& g, bool, bool)
{
    const int w = button.getWidth (), h = button.getHeight ();
    const bool first = isFirstTab (button);

    g.setColour (juce::Colour (0xff191919));
    g.drawLine ((float) (w - 1), 0.0f, (float) (w - 1), (float) h, 2.0f);

    g.setFont (tabFont);
    // The first tab keeps one half-transparent colour whether it is selected or not; the others
    // change colour with their toggle state.
    g.setColour (juce::Colour (first ? 0x80bfbbb0 : button.getToggleState () ? 0xffff5c00 : 0xffb9b9a4));
    // The first tab leaves 60 pixels free on the right, so a width of 200 centres the text in 140.
    // At 60 or less no width remains for text.
    const int textWidth = first ? (w > 60 ? w - 60 : 0) : w;
    g.drawFittedText (button.getButtonText ().toUpperCase (), 0, 0, textWidth, h,
                      juce::Justification::centred, 1, 1.0f);
}

AboutComponent::AboutComponent (juce::ApplicationCommandManager& commandManager)
{
    tabs = new juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop);
    addAndMakeVisible (tabs);

    auto* tabLook = new TabbedComponentLookAndFeel ();
    tabs->setLookAndFeel (tabLook);
    // setLookAndFeel does not take ownership, so the helper ties the look's lifetime to the tabbed
    // component that uses it.
    tarvon::ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach (
        *tabs, tabLook, true, new tarvon::ComponentOwnedLookAndFeelDeleteHelper ());

    tabs->setTabBarDepth (30);
    // The final true lets the tabbed component delete the page.
    tabs->addTab ("About", juce::Colour (0xff353838), new AboutBoxContent (), true);
    tabs->setColour (juce::TabbedComponent::backgroundColourId, juce::Colour (0xff292a2b));
    tabs->setColour (juce::TabbedComponent::outlineColourId, juce::Colour (0x00000000));

    closeButton = createCloseButton ();
    // Added after the tabs so that it lies in front of them.
    addAndMakeVisible (closeButton);
    // The button stays registered with the command manager, which must therefore outlive it.
    closeButton->setCommandToTrigger (&commandManager, hideOverlayCommand, false);
}

AboutComponent::~AboutComponent ()
{
    // Deletes the tabs and the close button, which are held as raw pointers. A child owned
    // elsewhere, such as a member object, must not be added to this component.
    deleteAllChildren ();
}

void AboutComponent::resized ()
{
    tabs->setBounds (3, 3, getWidth () - 6, getHeight () - 6);
    const auto t = tabs->getBounds ();
    // The button fills the middle 60 % of a corner square of at most 30 pixels. With a box width
    // of 400 the tabs end at x = 397, and the button is 18 x 18 at (373, 9).
    const int s = juce::jmin (t.getWidth (), 30);
    const int u = juce::jmin (t.getHeight (), 30);
    closeButton->setBounds (t.getX () + t.getWidth () - s + (int) ((float) s * 0.2f),
                            t.getY () + (int) ((float) u * 0.2f), (int) ((float) s * 0.6f),
                            (int) ((float) u * 0.6f));
}
