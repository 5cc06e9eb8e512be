/*
 * Checks the look and feels of the audio device selector and of tabbed components, partly by
 * asking them for fonts, colours and widths and partly by drawing off-screen. The selector tests
 * place real JUCE components under the look and feel and detach it again at the end. The tab tests
 * share a two-tab component whose helper resizes one button and draws it alone, either to get
 * pixels back or to record the text. Choosing the current tab has to come before drawing, since it
 * decides the fill and the name's colour.
 */
#include "tests/ui/LookAndFeelTestSupport.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/lookandfeel/AudioDeviceSelectorComponentLookAndFeel.h"
#include "ui/foundation/lookandfeel/TabbedComponentLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using lafTest::orange;
// The fill expected on the current tab; a tab behind it shows the black that was painted first.
const juce::Colour frontFill (0xff353838);
} // namespace

TEST (AudioDeviceSelectorComponentLookAndFeel, ComboLabelsFollowTheirHeightOtherTextIsSixteen)
{
    AudioDeviceSelectorComponentLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (200, 24);
    box.addItem ("Output", 1);
    auto* boxLabel = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (boxLabel, nullptr);
    EXPECT_EQ (boxLabel->getHeight (), 16);
    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (*boxLabel).getHeight (), 16.0f);
    // Resizing the label alone shows that its font follows its own height, not that of the box,
    // which is still 24.
    boxLabel->setSize (100, 11);
    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (*boxLabel).getHeight (), 11.0f);

    // A 24-pixel box draws with 24 − 4 − 4.
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight (), 16.0f);

    // One height below 16 and one above it: outside a combo box the font neither shrinks nor grows
    // with the component.
    for (const int height : {8, 40})
    {
        SCOPED_TRACE (height);
        juce::Label label ({}, "Sample rate");
        label.setSize (100, height);
        juce::TextButton button ("Test");
        EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (label).getHeight (), 16.0f);
        EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, height).getHeight (), 16.0f);
    }

    // Box texts take the selector's light grey, not the base's white.
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colour (0xffdfdfdf));
    EXPECT_EQ (boxLabel->findColour (juce::Label::textColourId), juce::Colour (0xffdfdfdf));
    EXPECT_TRUE (lookAndFeel.caption.isEmpty ());
    EXPECT_EQ (lookAndFeel.modifier, nullptr);
    // Detached while the look and feel still exists, as JUCE expects no component to be using one
    // when it is destroyed.
    box.setLookAndFeel (nullptr);
}

TEST (AudioDeviceSelectorComponentLookAndFeel, AnEmptyListStillShowsWhatItPaintsItself)
{
    // The selector's lists paint their "(No MIDI inputs available)" text in their own paint;
    // a list box whose fill is opaque makes its viewport opaque, which hides that paint.
    struct MessageList : public juce::ListBox
    {
        void paint (juce::Graphics& g) override
        {
            juce::ListBox::paint (g);
            g.setColour (juce::Colours::grey);
            // In the 200 by 100 list this covers x from 20 to 180 and y from 20 to 80, so the
            // probe at (100, 50) hits the message and the one at (10, 50) misses it.
            g.fillRect (getLocalBounds ().reduced (20));
        }
    };
    AudioDeviceSelectorComponentLookAndFeel lookAndFeel;
    juce::Component page;
    // Set on the page only; the list inherits it as a child.
    page.setLookAndFeel (&lookAndFeel);
    page.setSize (200, 100);
    MessageList list;
    list.setOutlineThickness (1);
    page.addAndMakeVisible (list);
    list.setBounds (page.getLocalBounds ());

    const auto image = page.createComponentSnapshot (page.getLocalBounds (), true, 1.0f);
    // Alpha is forced to full on the sampled pixel, so the comparison is about colour alone.
    EXPECT_EQ (image.getPixelAt (100, 50).withAlpha (1.0f), juce::Colours::grey);
    // Outside the message the list keeps the product's list fill.
    const auto fill = image.getPixelAt (10, 50);
    EXPECT_NEAR (fill.getRed (), 0x22, 1);
    EXPECT_NEAR (fill.getGreen (), 0x23, 1);
    EXPECT_NEAR (fill.getBlue (), 0x24, 1);
    page.setLookAndFeel (nullptr);
}

namespace
{
/** A tabbed component with the tab look and feel and two tabs. */
struct Tabs
{
    Tabs (const juce::String& first, const juce::String& second)
    {
        tabs.setLookAndFeel (&lookAndFeel);
        tabs.setTabBarDepth (30);
        // The true hands the new content component over to the tabbed component, which deletes it.
        tabs.addTab (first, juce::Colours::black, new juce::Component (), true);
        tabs.addTab (second, juce::Colours::black, new juce::Component (), true);
        tabs.setSize (600, 200);
    }
    ~Tabs () { tabs.setLookAndFeel (nullptr); }

    juce::TabBarButton& button (int index)
    {
        // JUCE returns null for an index without a tab, so only 0 and 1 may be passed here.
        return *tabs.getTabbedButtonBar ().getTabButton (index);
    }

    // With a recorder, the drawing goes to that recorder's image and the returned one stays black,
    // so callers that need both text and pixels draw twice.
    juce::Image draw (int index, int width, lafTest::RecordingRenderer* recorder = nullptr)
    {
        auto& b = button (index);
        // Overrides the width the tab bar gave the button, so that positions follow from the
        // test's own number.
        b.setSize (width, 30);
        juce::Image image (juce::Image::RGB, width, 30, true);
        lafTest::RecordingRenderer own (image);
        juce::Graphics g (recorder != nullptr ? *recorder : own);
        g.fillAll (juce::Colours::black);
        lookAndFeel.drawTabButton (b, g, false, false);
        return image;
    }

    // Comes before tabs so that it is destroyed after them.
    TabbedComponentLookAndFeel lookAndFeel;
    juce::TabbedComponent tabs{juce::TabbedButtonBar::TabsAtTop};
};

// Over the front fill, red comes to about 0x7a, halfway from 0x35 to 0xbf, and blue to about 0x74.
// That passes both tests, while the bare fill fails the first and orange the second.
bool isFirstName (juce::Colour c)
{
    // 0xbfbbb0 at alpha 0x80 over the front fill or black: grey, never orange.
    return c.getRed () > 0x60 && std::abs (c.getRed () - c.getBlue ()) < 20;
}
} // namespace

TEST (TabbedComponentLookAndFeel, FirstTabIsThirtyWiderAndNamesAreMeasuredAsGiven)
{
    Tabs tabs ("audio", "Misc");
    const auto nameWidth = [&] (const juce::String& text)
    { return std::ceil (tabs.lookAndFeel.tabFont.getStringWidthFloat (text)); };
    // At depth 30 the padding is 30 × 1.3 = 39, and the first tab adds 30 more. The width is
    // measured from "audio" as given, although the name is drawn in capitals.
    EXPECT_EQ (tabs.lookAndFeel.getTabButtonBestWidth (tabs.button (0), 30),
               (int)(30 * 1.3f + nameWidth ("audio") + 30.0f));
    EXPECT_EQ (tabs.lookAndFeel.getTabButtonBestWidth (tabs.button (1), 30),
               (int)(30 * 1.3f + nameWidth ("Misc")));
    EXPECT_EQ (tabs.lookAndFeel.getTabButtonOverlap (30), 0);
    EXPECT_EQ (tabs.lookAndFeel.getTabButtonSpaceAroundImage (), 0);

    // Refers to the bar but was never added as a tab, so it must not be taken for the first one.
    juce::TabBarButton stray ("stray", tabs.tabs.getTabbedButtonBar ());
    EXPECT_FALSE (TabbedComponentLookAndFeel::isFirstTab (stray));
}

TEST (TabbedComponentLookAndFeel, FirstTabNameStaysDimmedInFrontAndCentredInWidthLessSixty)
{
    Tabs tabs ("audio", "Misc");
    tabs.tabs.setCurrentTabIndex (0);
    ASSERT_TRUE (tabs.button (0).getToggleState ());

    juce::Image recorded (juce::Image::RGB, 200, 30, true);
    lafTest::RecordingRenderer recorder (recorded);
    tabs.draw (0, 200, &recorder);
    EXPECT_TRUE (recorder.drewText ("AUDIO"));

    const auto image = tabs.draw (0, 200);
    EXPECT_EQ (image.getPixelAt (2, 2), frontFill);
    EXPECT_EQ (
        lafTest::countWhere (image, [] (juce::Colour c) { return lafTest::isShadeOf (c, orange); }),
        0);
    const auto name = lafTest::boundsWhere (image, isFirstName);
    ASSERT_FALSE (name.isEmpty ());
    // The name has 200 − 60 = 140 pixels, which puts its centre at 70 and its right limit at 140.
    EXPECT_NEAR (name.getCentreX (), 70, 2);
    EXPECT_LE (name.getRight (), 140);
    // The name at alpha 0x80: never the full 0xbfbbb0.
    EXPECT_LT (
        juce::jmax (0, (int)image.getPixelAt (name.getCentreX (), name.getCentreY ()).getRed ()),
        0xbf);

    // The separator at the right edge.
    for (const int x : {198, 199})
        EXPECT_NEAR (image.getPixelAt (x, 15).getRed (), 0x19, 2);

    // No room at 60 pixels or less.
    const auto narrow = tabs.draw (0, 60);
    // 60 − 60 leaves nothing for the name. The clip drops the last two columns, where the
    // separator is.
    EXPECT_TRUE (
        lafTest::boundsWhere (narrow.getClippedImage ({0, 0, 58, 30}), isFirstName).isEmpty ());
}

TEST (TabbedComponentLookAndFeel, OtherTabsAreOrangeInFrontAndGreyBehind)
{
    Tabs tabs ("audio", "misc");
    for (const bool front : {true, false})
    {
        SCOPED_TRACE (front);
        // Bringing tab 0 to the front is what puts the drawn tab 1 behind.
        tabs.tabs.setCurrentTabIndex (front ? 1 : 0);
        juce::Image recorded (juce::Image::RGB, 120, 30, true);
        lafTest::RecordingRenderer recorder (recorded);
        tabs.draw (1, 120, &recorder);
        EXPECT_TRUE (recorder.drewText ("MISC"));

        const auto image = tabs.draw (1, 120);
        const auto name = lafTest::boundsWhere (
            image, [&] (juce::Colour c)
            { return lafTest::isShadeOf (c, front ? orange : juce::Colour (0xffb9b9a4)); });
        ASSERT_FALSE (name.isEmpty ());
        // Centred in the full 120 pixels: unlike the first tab, this one gives up no 60 pixels.
        EXPECT_NEAR (name.getCentreX (), 60, 2);
        EXPECT_EQ (image.getPixelAt (2, 2), front ? frontFill : juce::Colours::black);
    }
}
