/*
 * Tests the strip that shows a path as a line of segment buttons. setPath splits a text into
 * labels and URLs and creates, reuses or removes buttons; layoutButtons then gives them their
 * widths from the strip's size, the font and the expanded segment. Most tests drive a strip on its
 * own and call layoutButtons (false), so that the final bounds can be read without waiting for an
 * animation. The last fixture connects the strip to a real browser and checks both directions,
 * from the edited loop's file name to the segments and from a clicked segment to the revealed
 * folder.
 */
#include "tests/ui/browser/BrowserFixture.h"
#include "ui/browser/SmallBrowser.h"
#include "ui/foundation/drawing/MonoFonts.h"

#include <gtest/gtest.h>

namespace
{
// One expected button: the text it shows and the path it leads to.
struct Segment
{
    juce::String label;
    juce::String url;
};

std::vector<Segment> segmentsOf (const SmallBrowser& strip)
{
    std::vector<Segment> segments;
    for (int i = 0; i < strip.getNumButtons (); ++i)
        segments.push_back ({strip.getButton (i)->getLabel (), strip.getButton (i)->getUrl ()});
    return segments;
}

void expectSegments (const SmallBrowser& strip, const std::vector<Segment>& expected)
{
    const auto actual = segmentsOf (strip);
    // Stops before the loop would index past the shorter vector. It leaves only this helper, so
    // the calling test runs on after a mismatch.
    ASSERT_EQ (actual.size (), expected.size ());
    for (size_t i = 0; i < expected.size (); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (actual[i].label, expected[i].label);
        EXPECT_EQ (actual[i].url, expected[i].url);
    }
}

/** The preferred width worked out from the segment font directly. */
int expectedPreferredWidth (const juce::String& label, int h, bool last)
{
    // The width is the rounded-up text, a margin on both sides and three separator widths, less
    // one for the last segment. At a height of 20 the separator is 5 and the margin 2, which gives
    // text + 19, or text + 14 for the last.
    const float text = getMonoFontSecondary (0.74f * (float)h).getStringWidthFloat (label);
    const int separator = juce::roundToInt (0.24f * (float)h);
    return (int)std::ceil (text) + 2 * juce::roundToInt (0.1f * (float)h) + 3 * separator -
           (last ? separator : 0);
}

juce::Image renderOf (juce::Component& component)
{
    // The image starts cleared, so pixels that the component does not paint stay transparent.
    // Painting into it directly needs no window.
    juce::Image image (juce::Image::ARGB, component.getWidth (), component.getHeight (), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** Whether any pixel in the area is close to the separator's colour. */
bool hasSeparatorInk (const juce::Image& image, juce::Rectangle<int> area)
{
    // Red above 0x90 counts as separator ink, so the area passed in must keep clear of other
    // bright content such as the label.
    for (int y = area.getY (); y < area.getBottom (); ++y)
        for (int x = area.getX (); x < area.getRight (); ++x)
            if (image.getPixelAt (x, y).getRed () > 0x90)
                return true;
    return false;
}
} // namespace

TEST (SmallBrowser, SplitsTheSampleUrlIntoLabelledSegments)
{
    // A segment's URL is the whole text before the slash that ends it. That is why a leading slash
    // gives an empty label with an empty URL, and a double slash gives an empty label whose URL
    // ends in a slash. The scheme gets no segment of its own. The last label loses one ".wav" in
    // either case, so "a.wav.wav" becomes "a.wav", while ".aif" stays; the URL keeps its ending.
    const struct
    {
        const char* text;
        std::vector<Segment> segments;
    } cases[] = {
        {"sonivo:Bank/Folder/Loop 01.wav",
         {{"Bank", "sonivo:Bank"},
          {"Folder", "sonivo:Bank/Folder"},
          {"Loop 01", "sonivo:Bank/Folder/Loop 01.wav"}}},
        {"sonivo:Bank/Loop 01.WAV", {{"Bank", "sonivo:Bank"}, {"Loop 01", "sonivo:Bank/Loop 01.WAV"}}},
        {"sonivo:Bank/a.wav.wav", {{"Bank", "sonivo:Bank"}, {"a.wav", "sonivo:Bank/a.wav.wav"}}},
        {"/home/me/hit.wav", {{"", ""}, {"home", "/home"}, {"me", "/home/me"}, {"hit", "/home/me/hit.wav"}}},
        {"sonivo:Bank//x.aif", {{"Bank", "sonivo:Bank"}, {"", "sonivo:Bank/"}, {"x.aif", "sonivo:Bank//x.aif"}}},
        {"usersample:one.wav", {{"one", "usersample:one.wav"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        SmallBrowser strip;
        strip.setBounds (0, 0, 600, 25);
        strip.setPath (c.text);
        expectSegments (strip, c.segments);
        // setPath alone makes the last segment the expanded one, without a layout call.
        EXPECT_EQ (strip.getExpandedIndex (), (int)c.segments.size () - 1);
        EXPECT_EQ (strip.getNumChildComponents (), (int)c.segments.size ());
    }
}

TEST (SmallBrowser, AnEmptyTextKeepsTheSegmentsAndOtherPathsReuseShrinkOrGrowThem)
{
    SmallBrowser strip;
    strip.setBounds (0, 0, 600, 25);
    strip.setPath ("sonivo:Bank/Folder/Loop 01.wav");
    // Kept to show below that the button object survives a change of path.
    auto* first = strip.getButton (0);

    strip.setPath ({});
    expectSegments (strip, {{"Bank", "sonivo:Bank"},
                            {"Folder", "sonivo:Bank/Folder"},
                            {"Loop 01", "sonivo:Bank/Folder/Loop 01.wav"}});

    // Going from three segments to two must also drop the third button from the strip's children.
    strip.setPath ("sonivo:Other/B.wav");
    expectSegments (strip, {{"Other", "sonivo:Other"}, {"B", "sonivo:Other/B.wav"}});
    EXPECT_EQ (strip.getButton (0), first) << "an existing segment is reused";
    EXPECT_EQ (strip.getNumChildComponents (), 2);

    strip.setPath ("sonivo:Other/Drums/Fills/C.wav");
    ASSERT_EQ (strip.getNumButtons (), 4);
    // Buttons 0 and 1 existed before, so 2 and 3 are the new ones. No messages have run since
    // setPath, so the animation has not moved them yet and their starting bounds can still be
    // read.
    for (int i : {2, 3})
    {
        SCOPED_TRACE (i);
        auto* added = strip.getButton (i);
        // New segments start as a zero-wide strip at the right edge and grow in from there.
        EXPECT_EQ (added->getBounds (), juce::Rectangle<int> (600, 0, 0, 25));
        EXPECT_TRUE (strip.getAnimator ().isAnimating (added));
    }
}

TEST (SmallBrowser, PreferredWidthsLeaveRoomForTheSeparatorButNotAfterTheLastSegment)
{
    // Several heights are tried because font, margin and separator scale with the height and are
    // rounded separately.
    for (int h : {20, 25, 33})
    {
        SCOPED_TRACE (h);
        SmallBrowser strip;
        strip.setBounds (0, 0, 800, h);
        strip.setPath ("sonivo:Harbour Lights/Loops/Loop 01.wav");
        strip.layoutButtons (false);
        ASSERT_EQ (strip.getNumButtons (), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (strip.getButton (i)->getPreferredWidth (),
                       expectedPreferredWidth (strip.getButton (i)->getLabel (), h, i == 2));
    }
}

TEST (SmallBrowser, SegmentsTakeTheirPreferredWidthsWhenTheyFitElseShareTheRest)
{
    const int h = 25;
    const juce::StringArray labels{"Harbour Lights", "Loops", "A long loop name"};
    juce::Array<int> preferred;
    int sum = 0, max = 0;
    for (int i = 0; i < 3; ++i)
    {
        preferred.add (expectedPreferredWidth (labels[i], h, i == 2));
        sum += preferred[i];
        max = juce::jmax (max, preferred[i]);
    }

    struct Case
    {
        const char* name;
        int width;
        int expanded;
    };
    // 40 px less than the segments want together, so the strip has to squeeze them.
    const int narrow = sum - 40;
    for (const auto& c : {Case{"wide", sum + 50, 2}, Case{"narrow, last expanded", narrow, 2},
                          Case{"narrow, first expanded", narrow, 0},
                          Case{"narrow, middle expanded", narrow, 1}})
    {
        SCOPED_TRACE (c.name);
        SmallBrowser strip;
        strip.setBounds (0, 0, c.width, h);
        strip.setPath ("sonivo:Harbour Lights/Loops/A long loop name.wav");
        // Must follow setPath, which would set the expanded index back to the last segment.
        strip.setExpandedIndex (c.expanded);
        strip.layoutButtons (false);

        // The widest preferred width is set aside, whichever segment is expanded, and the other
        // two share the rest. With preferred widths of 150, 70 and 170, for example, the narrow
        // strip is 350 wide and the share is (350 - 170) / 2 = 90.
        const int share = (c.width - max) / 2;
        int x = 0;
        for (int j = 0; j < 3; ++j)
        {
            // In a narrow strip the expanded segment gets its preferred width, but the last one
            // takes whatever remains, so rounding leaves no gap. In the example above, expanding
            // the first gives 150, 90 and 110; expanding the last gives 90, 90 and 170.
            SCOPED_TRACE (j);
            int width = share;
            if (sum < c.width)
                width = preferred[j];
            else if (j == 2)
                width = c.width - x;
            else if (j == c.expanded)
                width = preferred[j];
            EXPECT_EQ (strip.getButton (j)->getBounds (), juce::Rectangle<int> (x, 0, width, h));
            x += width;
        }
        if (sum < c.width)
            EXPECT_EQ (x, sum) << "the space to the right stays empty";
        else
            EXPECT_EQ (x, c.width);
    }
}

TEST (SmallBrowser, ASingleSegmentShowsAtItsPreferredWidthClippedToTheStrip)
{
    // At 400 the segment fits and leaves the rest of the strip empty; at 30 it is cut to the
    // strip's width.
    for (int width : {400, 30})
    {
        SCOPED_TRACE (width);
        SmallBrowser strip;
        strip.setBounds (0, 0, width, 25);
        strip.setPath ("sonivo:Harbour Lights");
        strip.layoutButtons (false);
        ASSERT_EQ (strip.getNumButtons (), 1);
        // A lone segment is also the last one, so its width has no room for a separator after it.
        const int expected = juce::jmin (width, expectedPreferredWidth ("Harbour Lights", 25, true));
        EXPECT_EQ (strip.getButton (0)->getBounds (), juce::Rectangle<int> (0, 0, expected, 25));
    }
}

TEST (SmallBrowser, OnlySegmentsBeforeTheLastDrawTheSeparator)
{
    SmallBrowser strip;
    strip.setBounds (0, 0, 600, 30);
    strip.setPath ("sonivo:A/B/C.wav");
    strip.layoutButtons (false);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto& button = *strip.getButton (i);
        // The separator's room: the last d + m + 2 pixels before the right edge.
        const int d = juce::roundToInt (0.24f * 30.0f), m = juce::roundToInt (0.1f * 30.0f);
        // At a height of 30, d is 7 and m is 3. The area starts 12 px before the right edge, is 8
        // px wide and so ends 4 px before that edge.
        const auto area = juce::Rectangle<int> (button.getWidth () - d - m - 2, 0, d + 1, 30);
        EXPECT_EQ (hasSeparatorInk (renderOf (button), area), i < 2);
    }
}

TEST (SmallBrowser, TheHoveredSegmentExpandsAndLeavingTheStripExpandsTheLastAgain)
{
    // Declared before the strip and so destroyed after it: if an ASSERT ends the test early, the
    // strip is already gone when the window deletes its children.
    windowTest::Window window{{30, 30, 400, 60}};
    SmallBrowser strip;
    window.addAndMakeVisible (strip);
    strip.setBounds (0, 0, 200, 25); // too narrow for all three: the layout squeezes
    strip.setPath ("sonivo:Harbour Lights/Groove Kit 1/01drm080_Groove_C_1.wav");
    strip.layoutButtons (false);
    ASSERT_EQ (strip.getExpandedIndex (), 2);

    auto& first = *strip.getButton (0);
    windowTest::sendMouse (first, {2, 12}, windowTest::Mouse::move);
    EXPECT_EQ (strip.getExpandedIndex (), 0);

    // The point lies outside the strip's 200 x 25 px, so the pointer leaves the strip while
    // staying in the window.
    windowTest::sendMouse (window, {300, 50}, windowTest::Mouse::move);
    EXPECT_EQ (strip.getExpandedIndex (), 2);
    window.removeChildComponent (&strip); // the window deletes its children; the test owns it
}

namespace browserTest
{
namespace
{
class SmallBrowserRevealTest : public BrowserFixture
{
protected:
    // The browser must be shown before the strip is set up, because the list area is taken from
    // its screen.
    void SetUp () override
    {
        importBanks ();
        showBrowser (1001, 600);
        strip.setBounds (0, 0, 600, 25);
        strip.setListArea (&screen->getListArea ());
        strip.connect (*root);
    }

    SmallBrowser strip;
};

TEST_F (SmallBrowserRevealTest, FollowsTheEditedLoopsFileNameAndClickingAFolderRevealsIt)
{
    auto* fileName = root->findParameter ("editLoop.fileName");
    ASSERT_NE (fileName, nullptr);
    fileName->getValue ()->setFromString ("sonivo:Harbour Lights/Loops/Kit/02bse100_C_1.wav");
    // The strip hears of the new file name through the message loop. The four segments are the
    // bank, two folders and the file.
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([this] { return strip.getNumButtons () == 4; }));
    EXPECT_EQ (strip.getButton (2)->getLabel (), "Kit");

    // Screen 1 starts hidden, so the check after the click proves that the click brought it up.
    host.updateScreenLayout (0, true);
    host.updateScreenLayout (1, false);
    // Unlike the fixture's strip, this window ends with the test body, so the strip has to be
    // taken out before then. No ASSERT may stand between adding and removing it.
    windowTest::Window window{{0, 0, 600, 25}};
    window.addAndMakeVisible (strip);
    // Ends the growing-in at once; new segments start with zero width, and the click needs a
    // button of full size.
    strip.layoutButtons (false);
    windowTest::click (*strip.getButton (2));
    window.removeChildComponent (&strip); // the window deletes its children; the test owns it

    EXPECT_TRUE (host.isScreenShown (1));
    const int last = container ().getNumColumns () - 1;
    ASSERT_GE (last, 0);
    EXPECT_EQ (container ().getColumnParent (last)->getUrl (), "sonivo:Harbour Lights/Loops/Kit");
    // The folder is opened as the last column, but the file from the path is not selected in it.
    EXPECT_EQ (column (last).getNumSelectedRows (), 0);
}
} // namespace
} // namespace browserTest
