/*
 * Checks the about box in two steps. First comes the content component by itself, where only its
 * size matters to the text and fonts; then the whole component with its tab, close button and
 * command manager. The layout and tab tests read bounds straight after setSize, with no window.
 * The click test needs a window and pumped messages, because it waits for the command to come back
 * through the manager.
 */
#include "tests/support/MessagePump.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/player/AboutComponent.h"

#include <gtest/gtest.h>

namespace
{
/** The lines of the text as shown: the attributed string split at "\r\n". */
juce::StringArray shownLines (const AboutBoxContent& content)
{
    juce::StringArray lines;
    lines.addLines (content.text.getText ());
    return lines;
}

// Gives one height for each run of attributes in text order, so comparing the array also pins the
// number of runs.
juce::Array<float> fontHeights (const AboutBoxContent& content)
{
    juce::Array<float> heights;
    for (int i = 0; i < content.text.getNumAttributes (); ++i)
        heights.add (content.text.getAttribute (i).font.getHeight ());
    return heights;
}

} // namespace

TEST (AboutBox, TheTitleStandsAloneAboveTheVersionWithItsBuildIdAndTheLinkedFrameworkCloses)
{
    AboutBoxContent content;
    content.setSize (500, 400);
    const auto lines = shownLines (content);
    // The indexes below are valid for 21 lines, 0 to 20, so a wrong count ends the test here.
    ASSERT_EQ (lines.size (), 21); // the title takes the place of the empty first line
    EXPECT_EQ (lines[0], "SONIVO 3");
    // addLines splits at other line breaks too, so the "\r\n" itself is checked on the raw text.
    EXPECT_TRUE (content.text.getText ().startsWith ("SONIVO 3\r\nVersion 3.7.0-x64 ("));
    EXPECT_EQ (lines[1], "Version 3.7.0-x64 (" + getBuildId () + ")");
    // containsOnly also holds for an empty string; the length check rules that out.
    EXPECT_TRUE (getBuildId ().length () == 7 && getBuildId ().containsOnly ("0123456789abcdef"))
        << getBuildId ();
    for (auto [index, literal] : {std::pair{4, "Concept & Idea"}, {9, "Software Development"},
                                  {12, "Interface Design"}, {17, "Technologies"}})
        EXPECT_EQ (lines[index], literal);
    EXPECT_TRUE (lines[13].startsWith ("Idea: "));
    EXPECT_TRUE (lines[14].startsWith ("Realization: ") && lines[14].endsWith (" (v3)"));
    EXPECT_TRUE (lines[15].endsWith (" (v2)"));
    const juce::String linked = "JUCE v" + juce::String (JUCE_MAJOR_VERSION) + "."
                                + juce::String (JUCE_MINOR_VERSION) + "."
                                + juce::String (JUCE_BUILDNUMBER);
    EXPECT_EQ (lines[20], linked);
    EXPECT_NE (lines[20], "JUCE v8.0.10");
    for (int i = 0; i < content.text.getNumAttributes (); ++i)
        EXPECT_EQ (content.text.getAttribute (i).colour, juce::Colour (0xffb9b9a3));
}

TEST (AboutBox, FontHeightsFollowTheHeightOnly)
{
    AboutBoxContent content;
    content.setSize (500, 400);
    // At height 400 the title is 37.5 (3/32 of it) and the rest 10 (1/40). Going from 500 to 900
    // wide changes neither, and doubling the height doubles both.
    EXPECT_EQ (fontHeights (content), (juce::Array<float>{37.5f, 10.0f}));
    content.setSize (900, 400);
    EXPECT_EQ (fontHeights (content), (juce::Array<float>{37.5f, 10.0f}));
    content.setSize (900, 800);
    EXPECT_EQ (fontHeights (content), (juce::Array<float>{75.0f, 20.0f}));
}

TEST (AboutBox, TheCloseButtonSitsInTheTabBarAndShrinksWithANarrowTabbedComponent)
{
    juce::ApplicationCommandManager commands;
    struct Case
    {
        int width, height;
        juce::Rectangle<int> tabs, close;
    };
    // The tabs are inset by 3 on each side. In the 30-pixel tab bar the button is 18 pixels, six
    // tenths, with 6 around it: y = 3 + 6. With 20 pixels left on an axis it is 12, with 4 around
    // it.
    const Case cases[] = {
        {600, 400, {3, 3, 594, 394}, {573, 9, 18, 18}}, // right edge 591 = 597 - 6
        {26, 400, {3, 3, 20, 394}, {7, 9, 12, 18}},     // 12 × 18 at +4 in 20 pixels
        {600, 26, {3, 3, 594, 20}, {573, 7, 18, 12}},
    };
    for (const auto& c : cases)
    {
        AboutComponent about (commands);
        about.setSize (c.width, c.height);
        EXPECT_EQ (about.tabs->getBounds (), c.tabs);
        EXPECT_EQ (about.closeButton->getBounds (), c.close);
    }
}

TEST (AboutBox, TheTabIsNamedAboutAndLooksItsOwnWay)
{
    juce::ApplicationCommandManager commands;
    AboutComponent about (commands);
    about.setSize (600, 400);
    ASSERT_EQ (about.tabs->getNumTabs (), 1);
    EXPECT_EQ (about.tabs->getTabNames ()[0], "About");
    EXPECT_EQ (about.tabs->getTabBarDepth (), 30);
    EXPECT_NE (dynamic_cast<AboutComponent::TabbedComponentLookAndFeel*> (&about.tabs->getLookAndFeel ()), nullptr);
    EXPECT_NE (dynamic_cast<AboutBoxContent*> (about.tabs->getTabContentComponent (0)), nullptr);
    EXPECT_EQ (about.closeButton->getName (), "Close");
}

TEST (AboutBox, AClickOnCloseTriggersHideOverlayThroughTheCommandManager)
{
    juce::ApplicationCommandManager commands;
    windowTest::RecordingCommandTarget target (AboutComponent::hideOverlayCommand, "Hide Overlay");
    commands.registerAllCommandsForTarget (&target);
    // With a first target set, the manager asks it directly and does not search from the focused
    // component.
    commands.setFirstCommandTarget (&target);

    windowTest::Window window ({40, 40, 600, 400});
    auto* about = new AboutComponent (commands);
    window.addAndMakeVisible (about);
    about->setBounds (window.getLocalBounds ());

    windowTest::click (*about->closeButton);
    sonivo::test::pumpMessagesUntil ([&] { return !target.performed.isEmpty (); }, 2000);
    // Comparing the whole array also shows that one click performs the command once.
    EXPECT_EQ (target.performed, juce::Array<juce::CommandID>{50001});
}
