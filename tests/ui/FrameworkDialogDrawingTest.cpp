/*
 * Checks that progress-bar and file-row text stays readable, judged by rendered pixels and not by
 * the colours asked for. The same item is drawn with and without a text, and the contrast of the
 * ink that the text added is measured inside a rectangle, so the bar or the row behind it does not
 * count as text.
 */
#include "tests/ui/LookAndFeelTestSupport.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** WCAG's least contrast for body text. */
constexpr float readableContrast = 4.5f;
} // namespace

TEST (FrameworkDialogDrawing, AProgressBarsTextReadsOverTheDonePartAndOverTheRest)
{
    SonivoLookAndFeel lookAndFeel;
    double progress = 0.0;
    juce::ProgressBar bar (progress);
    bar.setLookAndFeel (&lookAndFeel);
    constexpr int width = 300, height = 24;
    // "50%" is centred: at a half it lies across the end of the done part, at a quarter over
    // the rest, at 0.9 over the done part.
    for (const double value : {0.25, 0.5, 0.9})
    {
        SCOPED_TRACE (value);
        const auto draw = [&] (const juce::String& text)
        {
            return lafTest::render (
                width, height,
                [&] (juce::Graphics& g)
                { lookAndFeel.drawProgressBar (g, bar, width, height, value, text); });
        };
        const auto with = draw ("50%"), without = draw ({});
        // The done part runs inside a border of one pixel: at 0.5 it ends at 1 + 0.5 × 298 = 150.
        const int doneEnd = 1 + juce::roundToInt (value * (width - 2));
        const juce::Rectangle<int> done (0, 0, doneEnd, height),
            rest (doneEnd, 0, width - doneEnd, height);
        const float overDone = lafTest::addedInkContrast (with, without, done);
        const float overRest = lafTest::addedInkContrast (with, without, rest);
        // A contrast of 1 means that the text added no ink in that area. One area may be without
        // text, as the loop below allows, but not both.
        EXPECT_GT (std::max (overDone, overRest), 1.0f) << "no text drawn";
        for (const float contrast : {overDone, overRest})
        {
            if (contrast > 1.0f)
            {
                EXPECT_GE (contrast, readableContrast);
            }
        }
        if (value == 0.5)
        {
            EXPECT_TRUE (overDone > 1.0f && overRest > 1.0f) << "the text crosses the end";
        }
    }
    bar.setLookAndFeel (nullptr);
}

TEST (FrameworkDialogDrawing, AFileRowShowsNameSizeAndDateReadablySelectedOrNot)
{
    SonivoLookAndFeel lookAndFeel;
    // Only there to construct the list component. The thread is never started, because the row's
    // texts are handed straight to the drawing function.
    juce::TimeSliceThread thread ("never started");
    juce::DirectoryContentsList contents (nullptr, thread);
    juce::FileListComponent list (contents);
    list.setLookAndFeel (&lookAndFeel);
    constexpr int width = 600, height = 22;
    for (const bool selected : {false, true})
    {
        SCOPED_TRACE (selected ? "selected" : "not selected");
        const auto draw =
            [&] (const juce::String& name, const juce::String& size, const juce::String& date)
        {
            // Unselected rows lie on the list's background, which the list box fills.
            return lafTest::render (
                width, height,
                [&] (juce::Graphics& g)
                {
                    lookAndFeel.drawFileBrowserRow (g, width, height, juce::File (), name, nullptr,
                                                    size, date, false, selected, 0, list);
                },
                list.findColour (juce::ListBox::backgroundColourId));
        };
        // Three drawings with fewer texts each: the second against the third leaves the ink of the
        // name, the first against the second that of size and date.
        const auto full = draw ("Groove Set.xml", "11 bytes", "16 Dec '26 23:26");
        const auto nameOnly = draw ("Groove Set.xml", {}, {});
        const auto nothing = draw ({}, {}, {});
        const juce::Rectangle<int> row (0, 0, width, height);
        EXPECT_GE (lafTest::addedInkContrast (nameOnly, nothing, row), readableContrast) << "name";
        // Size and date columns begin at 70 % and 80 % of the row.
        EXPECT_GE (lafTest::addedInkContrast (full, nameOnly, row.withLeft (420).withRight (472)),
                   readableContrast)
            << "size";
        // The date column starts at 0.8 × 600 = 480. The size check ends at 472, short of it, so
        // ink from the date cannot stand in for a missing size.
        EXPECT_GE (lafTest::addedInkContrast (full, nameOnly, row.withLeft (480)), readableContrast)
            << "date";
    }
    list.setLookAndFeel (nullptr);
}
