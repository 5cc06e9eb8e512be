/*
 * Checks three widgets without a window on screen: what a label paints, captured as fills and
 * glyphs by recordPaint, and how the footer and the popup place their children after setSize.
 * Expected positions are written out as numbers or, for the label's text, come from JUCE's own
 * text layout.
 */
#include "downloader/views/CustomLabel.h"
#include "downloader/views/Footer.h"
#include "downloader/views/KestrovaDownloaderLookAndFeel.h"
#include "downloader/views/PopupWindow.h"
#include "tests/downloader/views/RecordingContext.h"

#include <gtest/gtest.h>

namespace kestrova::test
{
TEST (DownloaderWidgets, CustomLabelDrawsItsOutlineAlwaysAndItsTextOnlyWithRoomInsideTheMargin)
{
    KestrovaDownloaderLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    const juce::Colour outline (0xffff5c00);

    struct Case
    {
        int width, height;
        bool enabled;
        bool text;
    };
    // The text area is the label less 10 pixels on each side: 200 x 40 leaves 180 x 20, while a
    // height or width of 20 leaves nothing, so only the outline is drawn.
    const Case cases[] = {{200, 40, true, true},
                          {200, 20, true, false},
                          {20, 40, true, false},
                          {200, 40, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        juce::Component parent;
        CustomLabel label;
        parent.addAndMakeVisible (label);
        // Disabling the parent suffices, because a JUCE component counts as enabled only when its
        // parents are too.
        parent.setEnabled (c.enabled);
        label.setText ("Folder", juce::dontSendNotification);
        label.setColour (juce::Label::outlineColourId, outline);
        label.setSize (c.width, c.height);
        const auto recorded = recordPaint (label);

        const auto alpha = (juce::uint8) (c.enabled ? 0xff : 0x80);
        EXPECT_EQ (recorded.fillsOf (outline.withAlpha (alpha)).size (),
                   4u); // the four sides of the outline
        EXPECT_EQ (!recorded.glyphs.empty (), c.text);
        if (c.text)
        {
            EXPECT_EQ (recorded.glyphs.front ().colour,
                       juce::Colour (0xffb9b9a4).withAlpha (alpha));
            juce::GlyphArrangement expected;
            expected.addFittedText (label.getFont (), "Folder", 10, 10, (float)c.width - 20,
                                    (float)c.height - 20, label.getJustificationType (), 1,
                                    label.getMinimumHorizontalScale ());
            EXPECT_FLOAT_EQ (recorded.glyphs.front ().position.x, expected.getGlyph (0).getLeft ());
        }
    }
    // The default must not keep pointing at the local object, which is destroyed on return.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (DownloaderWidgets, FooterShowsTheCompanyAndTheBuildVersionInHalves)
{
    Footer footer;
    EXPECT_EQ (footer.company.getText (), "kestrova");
    EXPECT_EQ (footer.credit.getText (), "v1.0.8 | developed by tarvon");
    EXPECT_EQ (footer.company.findColour (juce::Label::textColourId), juce::Colours::white);
    footer.setSize (400, 15);
    EXPECT_EQ (footer.company.getBounds (), juce::Rectangle<int> (0, 0, 200, 15));
    EXPECT_EQ (footer.credit.getBounds (), juce::Rectangle<int> (200, 0, 200, 15));
    EXPECT_EQ (footer.credit.getJustificationType (), juce::Justification::centredRight);
}

TEST (DownloaderWidgets, PopupEntriesShareTheHeightInsideTheFrameAndAnEmptyEntryKeepsItsShare)
{
    // The heights match 37.5 pixels per entry with the fraction dropped: three entries give 112.5,
    // hence 112.
    EXPECT_EQ (PopupWindow::heightForEntries (2), 75);
    EXPECT_EQ (PopupWindow::heightForEntries (3), 112);
    EXPECT_EQ (PopupWindow::heightForEntries (4), 150);

    PopupWindow popup;
    auto first = std::make_unique<juce::TextButton> ("About");
    auto last = std::make_unique<juce::TextButton> ("Logout");
    // Taken before the moves, which leave the unique_ptrs empty.
    auto* firstButton = first.get ();
    auto* lastButton = last.get ();
    popup.addItem (std::move (first));
    popup.addItem (nullptr);
    popup.addItem (std::move (last));
    popup.setSize (150, PopupWindow::heightForEntries (3));
    EXPECT_EQ (popup.getNumChildComponents (), 2);
    // Inside the 2 pixel frame 112 - 4 = 108 is left, 36 for each of three entries; the null one
    // has no component but still pushes the last to 2 + 2 * 36 = 74.
    EXPECT_EQ (firstButton->getBounds (), juce::Rectangle<int> (2, 2, 146, 36));
    EXPECT_EQ (lastButton->getBounds (), juce::Rectangle<int> (2, 74, 146, 36));
}
} // namespace kestrova::test
