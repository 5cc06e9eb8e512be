/*
 * Draws widgets into a RecordingContext and compares the recorded fills, clips and glyphs with
 * expected figures, so no pixels are involved. Expected text positions come from fittedGlyphs,
 * which lays the text out in the area a case names, and positionsOf brings the recorded glyphs
 * into the same form. Some tests call the drawing methods directly; others paint a component,
 * which finds its look and feel through JUCE's global default. That default and the desktop scale
 * are shared by the whole process, so two small guards put them back.
 */
#include "downloader/views/KestrovaDownloaderLookAndFeel.h"
#include "tests/downloader/views/RecordingContext.h"

#include <gtest/gtest.h>

namespace kestrova::test
{
namespace
{
/** Installs a fresh look and feel as the default for one test. */
struct DefaultLookAndFeel
{
    DefaultLookAndFeel ()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // Drops typefaces cached under the previous default, so that fonts are looked up again
        // through this one.
        juce::Typeface::clearTypefaceCache ();
    }
    ~DefaultLookAndFeel ()
    {
        // JUCE keeps only a pointer to the default, so it is cleared here, before the member it
        // points to is destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache ();
    }
    KestrovaDownloaderLookAndFeel lookAndFeel;
};

/** Restores the desktop's global scale when it goes. */
struct ScaleGuard
{
    ~ScaleGuard () { juce::Desktop::getInstance ().setGlobalScaleFactor (saved); }
    // Taken when the guard is constructed, so the guard must exist before the scale is changed.
    float saved = juce::Desktop::getInstance ().getGlobalScaleFactor ();
};

/** Positions of the visible glyphs that drawFittedText would place for these arguments. */
std::vector<juce::Point<float>> fittedGlyphs (const juce::Font& font, const juce::String& text,
                                              juce::Rectangle<int> area, int lines)
{
    juce::GlyphArrangement arrangement;
    arrangement.addFittedText (font, text, (float)area.getX (), (float)area.getY (),
                               (float)area.getWidth (), (float)area.getHeight (),
                               juce::Justification::centred, lines);
    std::vector<juce::Point<float>> positions;
    // Whitespace takes up room in the layout but draws nothing, so it is left out.
    for (auto& glyph : arrangement)
        if (!glyph.isWhitespace ())
            positions.push_back ({glyph.getLeft (), glyph.getBaselineY ()});
    return positions;
}

// Keeps the drawing order, so comparing two lists also checks the number and order of the glyphs.
std::vector<juce::Point<float>> positionsOf (const RecordingContext& context)
{
    std::vector<juce::Point<float>> positions;
    for (const auto& glyph : context.glyphs)
        positions.push_back (glyph.position);
    return positions;
}
} // namespace

TEST (DownloaderLookAndFeel, SetsItsNineColoursAndServesEveryFontWithTheEmbeddedTypeface)
{
    KestrovaDownloaderLookAndFeel lookAndFeel;
    const std::pair<int, juce::uint32> colours[] = {
        {0x1000201, 0xffb9b9a4}, {0x1000600, 0xffb9b9a4}, {0x1001f00, 0xffb9b9a4},
        {0x1000281, 0xffb9b9a4}, {0x1000102, 0xffb9b9a4}, {0x1000103, 0xffb9b9a4},
        {0x1001900, 0xff191919}, {0x1001a00, 0xff8c3b0c}, {0x1000400, 0xff363739},
    };
    for (const auto& [id, colour] : colours)
    {
        SCOPED_TRACE (juce::String::toHexString (id).toStdString ());
        EXPECT_EQ (lookAndFeel.findColour (id), juce::Colour (colour));
    }
    // Ties two of the raw ids in the table to their JUCE names.
    EXPECT_EQ (juce::TextEditor::textColourId, 0x1000201);
    EXPECT_EQ (juce::ScrollBar::thumbColourId, 0x1000400);

    const auto embedded = lookAndFeel.getEmbeddedTypeface ();
    ASSERT_NE (embedded, nullptr);
    EXPECT_EQ (embedded->getName (), "Roboto Mono");
    // Family, height and style all differ, yet the very same typeface object must come back.
    for (const auto& font : {juce::Font (12.0f), juce::Font (20.0f, juce::Font::bold),
                             juce::Font (9.0f, juce::Font::italic | juce::Font::bold),
                             juce::Font ("Times New Roman", 14.0f, juce::Font::plain)})
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (font), embedded) << font.toString ();

    // Installed as the default, it is what text is drawn with, whatever the font asked for.
    DefaultLookAndFeel installed;
    juce::Label label ({}, "Bold words");
    label.setFont (juce::Font ("DejaVu Serif", 15.0f, juce::Font::bold));
    label.setSize (200, 30);
    const auto recorded = recordPaint (label);
    ASSERT_FALSE (recorded.glyphs.empty ());
    for (const auto& glyph : recorded.glyphs)
        EXPECT_EQ (glyph.font.getTypefacePtr (), installed.lookAndFeel.getEmbeddedTypeface ());
}

TEST (DownloaderLookAndFeel, ButtonTextIsIndentedByItsConnectedEdgesAndDimmedWhenDisabled)
{
    DefaultLookAndFeel installed;
    auto& lookAndFeel = installed.lookAndFeel;
    juce::TextButton button ("Download");
    button.setSize (100, 30);
    const auto font = lookAndFeel.getTextButtonFont (button, 30);
    EXPECT_FLOAT_EQ (font.getHeight (), 16.0f);

    struct Case
    {
        int edges;
        juce::Rectangle<int> textArea;
    };
    // For a button of 100 by 30, a free side indents the text by 9 and a connected one by 10: 100
    // - 9 - 9 = 82, 100 - 10 - 10 = 80, and 100 - 10 - 9 = 81 with only the left side connected.
    // Above and below it is 4, so the height is 30 - 8 = 22.
    const Case cases[] = {
        {0, {9, 4, 82, 22}},
        {juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, {10, 4, 80, 22}},
        {juce::Button::ConnectedOnLeft, {10, 4, 81, 22}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edges);
        button.setConnectedEdges (c.edges);
        const auto recorded = recordPaint (button);
        EXPECT_EQ (positionsOf (recorded), fittedGlyphs (font, "Download", c.textArea, 2));
        ASSERT_FALSE (recorded.glyphs.empty ());
        EXPECT_EQ (recorded.glyphs.front ().colour, juce::Colour (0xffb9b9a4));
    }

    // Bars along connected edges, nothing else behind the text.
    button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnBottom |
                              juce::Button::ConnectedOnTop | juce::Button::ConnectedOnRight);
    const auto framed = recordPaint (button).fillsOf (juce::Colour (0xff191919));
    // Bars 3 thick for left, bottom, top and right, in the order they are drawn: the bottom one
    // starts at 30 - 3 = 27, the right one at 100 - 3 = 97.
    const std::vector<juce::Rectangle<float>> bars{
        {0, 0, 3, 30}, {0, 27, 100, 3}, {0, 0, 100, 3}, {97, 0, 3, 30}};
    EXPECT_EQ (framed, bars);
    button.setConnectedEdges (0);
    EXPECT_TRUE (recordPaint (button).fills.empty ());

    // A JUCE component counts as disabled when its parent is, so the text must dim although the
    // button's own flag is untouched. Alpha falls from 0xff to 0x80, about half.
    juce::Component parent;
    parent.addAndMakeVisible (button);
    parent.setEnabled (false);
    const auto disabled = recordPaint (button);
    ASSERT_FALSE (disabled.glyphs.empty ());
    EXPECT_EQ (disabled.glyphs.front ().colour, juce::Colour (0x80b9b9a4));

    // Narrower than both indents: no text at all.
    parent.setEnabled (true);
    button.setSize (8, 30); // indents of 4 + 4
    EXPECT_TRUE (recordPaint (button).glyphs.empty ());
}

TEST (DownloaderLookAndFeel, ProgressFillsOnlyKnownValuesWithinTheTrack)
{
    DefaultLookAndFeel installed;
    auto& lookAndFeel = installed.lookAndFeel;
    const juce::Colour fill (0xff8c3b0c), track (0xff191919);

    struct Case
    {
        double progress;
        int height;
        std::vector<juce::Rectangle<float>> fills;
    };
    // The fill starts 3 inside the track, and its width is the progress share of the full 200 less
    // 6: 200 - 6 = 194 for 1.0, and 100 - 6 = 94 for 0.5, not half of 194. Its height is the bar's
    // less 6, so a bar 6 high has none left.
    const Case cases[] = {
        {-1.0, 20, {}},
        {1.5, 20, {}},
        {0.0, 20, {}}, // a fill of width 0
        {1.0, 20, {{3.0f, 3.0f, 194.0f, 14.0f}}},
        {0.5, 20, {{3.0f, 3.0f, 94.0f, 14.0f}}},
        {1.0, 6, {}}, // a fill of height 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        SCOPED_TRACE (c.height);
        // The progress bar keeps a reference to this variable, so it is declared first and
        // outlives the bar.
        double value = c.progress;
        juce::ProgressBar bar (value);
        bar.setSize (200, c.height);
        RecordingContext context (bar.getLocalBounds ());
        juce::Graphics g (context);
        lookAndFeel.drawProgressBar (g, bar, 200, c.height, c.progress, {});
        EXPECT_EQ (context.fillsOf (fill), c.fills);
        EXPECT_EQ (context.fillsOf (track).size (), 1u);
        // The clip depends on the progress value alone: 0.0 and the bar 6 high still set it,
        // though nothing is filled, while -1.0 and 1.5 leave just the track.
        EXPECT_EQ (context.pathClips.size (), c.progress >= 0.0 && c.progress <= 1.0 ? 1u : 0u);
        EXPECT_TRUE (context.glyphs.empty ());
    }

    // The text is drawn in the look and feel's label colour, even over the bar's own colours.
    double value = 0.3;
    juce::ProgressBar bar (value);
    bar.setSize (200, 20);
    bar.setColour (juce::Label::textColourId, juce::Colours::red);
    RecordingContext context (bar.getLocalBounds ());
    juce::Graphics g (context);
    lookAndFeel.drawProgressBar (g, bar, 200, 20, 0.3, "30%");
    ASSERT_FALSE (context.glyphs.empty ());
    EXPECT_EQ (context.glyphs.front ().colour, juce::Colour (0xffb9b9a4));
    EXPECT_FLOAT_EQ (context.glyphs.front ().font.getHeight (), 12.0f);
}

TEST (DownloaderLookAndFeel, PopupItemsShrinkTheirFontToTheRowAndDimWhenInactive)
{
    DefaultLookAndFeel installed;
    auto& lookAndFeel = installed.lookAndFeel;
    struct Case
    {
        int height;
        bool active;
        float fontHeight;
        juce::uint8 alpha;
    };
    // The row loses 1 above and below, and the font may be at most that height divided by 1.3. A
    // row of 20 gives 18 / 1.3, about 13.8; a row of 40 would allow 38 / 1.3, about 29.2, so the
    // font keeps its 17.
    const Case cases[] = {
        {20, true, 18.0f / 1.3f, 0xff}, {40, true, 17.0f, 0xff}, {40, false, 17.0f, 0x80}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        RecordingContext context ({0, 0, 150, c.height});
        juce::Graphics g (context);
        // Highlighted and ticked are both passed as true, so the check for no fills below covers
        // these states.
        lookAndFeel.drawPopupMenuItem (g, {0, 0, 150, c.height}, false, c.active, true, true, false,
                                       "About", "", nullptr, nullptr);
        ASSERT_FALSE (context.glyphs.empty ());
        EXPECT_NEAR (context.glyphs.front ().font.getHeight (), c.fontHeight, 1.0e-4);
        EXPECT_EQ (context.glyphs.front ().colour.getAlpha (), c.alpha);
        EXPECT_TRUE (context.fills.empty ()); // no highlight, even when highlighted
        auto font = lookAndFeel.getPopupMenuFont ();
        font.setHeight (c.fontHeight);
        EXPECT_EQ (positionsOf (context),
                   fittedGlyphs (font, "About", {1, 1, 148, c.height - 2}, 1));
    }
}

TEST (DownloaderLookAndFeel, ScrollbarGripLinesThickenBelowUnitScale)
{
    KestrovaDownloaderLookAndFeel lookAndFeel;
    // Restores the scale even when an ASSERT leaves the test early.
    ScaleGuard restore;
    juce::ScrollBar bar (true);
    bar.setSize (12, 200);
    // Lines are 2 thick at unit scale and above; below it 2 is divided by the scale, so 0.5 gives
    // 4.
    for (const auto& [scale, thickness] :
         {std::pair{2.0f, 2.0f}, std::pair{1.0f, 2.0f}, std::pair{0.5f, 4.0f}})
    {
        SCOPED_TRACE (scale);
        juce::Desktop::getInstance ().setGlobalScaleFactor (scale);
        RecordingContext context ({0, 0, 12, 200});
        juce::Graphics g (context);
        lookAndFeel.drawScrollbar (g, bar, 0, 0, 12, 200, true, 40, 10, false, false);
        const auto lines = context.fillsOf (juce::Colour (0xff929a86));
        ASSERT_EQ (lines.size (), 5u);
        // The thumb runs from 40 to 50 with its middle at 45. Five lines spaced by 3 are centred
        // on that, at 39, 42, 45, 48 and 51, so the outer two start beyond the thumb's ends.
        for (size_t i = 0; i < lines.size (); ++i)
            EXPECT_EQ (lines[i], juce::Rectangle<float> (1.0f, 45.0f - 6.0f + 3.0f * (float)i,
                                                         12.0f, thickness));
        const std::vector<juce::Rectangle<float>> thumb{{0, 40, 12, 10}};
        EXPECT_EQ (context.fillsOf (juce::Colour (0xff363739)), thumb);
    }
    EXPECT_EQ (lookAndFeel.getMinimumScrollbarThumbSize (bar), 50);
}
} // namespace kestrova::test
