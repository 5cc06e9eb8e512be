/*
 * Tests the rows of the browser's list columns: where check box, text and icon lie, what a click
 * does, how many row components exist, and what they paint. Some tests build a row by hand from a
 * model and the container and size it freely, others open a folder and fetch the live component
 * out of a column. Painting is checked by rendering a snapshot and reading single pixels. The
 * tests share the fixture's library, parameters and engine, so a change is followed by a run of
 * the message loop where its effect arrives as a message.
 */
#include "tests/ui/browser/BrowserFixture.h"
#include "ui/browser/LibraryItemRowComponent.h"

#include <gtest/gtest.h>

namespace browserTest
{
namespace
{
class RowComponentTest : public BrowserFixture
{
protected:
    void SetUp () override
    {
        importBanks ();
        showBrowser (1001, 600);
    }

    // Pumps messages for 30 ms after the write, so that listeners told asynchronously have reacted
    // before the caller goes on.
    void setVivaroSelection (bool on)
    {
        root->findParameter ("VivaroSelectionOnOff")->getValue ()->setAsBool (on);
        sonivo::test::pumpMessagesFor (30);
    }

    // Gives null when the row has no component at the moment, such as one scrolled out of view, or
    // when the component is of another type. The list owns the result and may reuse it for another
    // row.
    LibraryItemRowComponent* rowComponent (int columnIndex, int row)
    {
        return dynamic_cast<LibraryItemRowComponent*> (
            column (columnIndex).getComponentForRowNumber (row));
    }

    static juce::Colour pixelAt (juce::Component& component, juce::Point<float> at)
    {
        // The scale of 1.0 makes image pixels match component coordinates, so a point taken from
        // getPartBounds can be used unchanged.
        const auto image =
            component.createComponentSnapshot (component.getLocalBounds (), false, 1.0f);
        return image.getPixelAt (juce::roundToInt (at.x), juce::roundToInt (at.y));
    }
};

TEST_F (RowComponentTest, PartsLeaveRoomForTheCheckBoxOnlyOnTopFoldersInVivaroMode)
{
    // At 200 px the icon ends 5 px before the right edge, so it starts at 175. The text fills what
    // is left: 175 - 35 = 140 with a box, 175 - 5 = 170 without. At 30 px the box covers 5 to 25,
    // and text and icon collapse to zero width at 25. Collapsed parts keep their position and
    // height.
    const struct
    {
        int width, height;
        bool vivaro, topLevel;
        juce::Rectangle<int> box, text, icon;
    } cases[] = {
        // Vivaro mode, a 20 px top folder row: box 20, gap 10, text from x 35, icon 20.
        {200, 20, true, true, {5, 0, 20, 20}, {35, 0, 140, 20}, {175, 0, 20, 20}},
        {200, 20, false, true, {5, 0, 0, 20}, {5, 0, 170, 20}, {175, 0, 20, 20}},
        {200, 20, true, false, {5, 0, 0, 20}, {5, 0, 170, 20}, {175, 0, 20, 20}},
        // 8 px wide: no room for text or icon.
        {8, 20, true, true, {5, 0, 0, 20}, {5, 0, 0, 20}, {5, 0, 0, 20}},
        {30, 20, true, true, {5, 0, 20, 20}, {25, 0, 0, 20}, {25, 0, 0, 20}},
    };

    // This local hides the fixture's root, which setVivaroSelection still uses to find its
    // parameter.
    auto root = library->getRootItem ();
    auto* top = root->getChildren ()[2].get ();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) +
                      (c.vivaro ? " vivaro" : "") + (c.topLevel ? " top" : ""));
        setVivaroSelection (c.vivaro);
        LibraryItemRowComponent row (model (0), container ());
        row.setRow (2, false, top, "x", c.topLevel);
        row.setSize (c.width, c.height);
        EXPECT_EQ (row.getPartBounds (LibraryItemRowComponent::checkBoxPart), c.box);
        EXPECT_EQ (row.getPartBounds (LibraryItemRowComponent::textPart), c.text);
        EXPECT_EQ (row.getPartBounds (LibraryItemRowComponent::iconPart), c.icon);
    }
}

TEST_F (RowComponentTest,
        TheCheckBoxTogglesPoolMembershipWithoutSelectingAndOtherwiseTheRowIsSelected)
{
    const int harbourRow = rowNamed (0, "Harbour Lights");
    auto* soundbank = library->findSoundbankById (harbourId);
    ASSERT_NE (soundbank, nullptr);
    // The pool's starting state is not assumed; the checks below compare with this value.
    const bool initially = library->getCurrentVivaroPoolContains (soundbank);

    setVivaroSelection (true);
    // The row is looked up again for each click, because the list may have replaced its component
    // in between. A failing ASSERT here leaves the lambda, not the test.
    const auto click = [&]
    {
        auto* row = rowComponent (0, harbourRow);
        ASSERT_NE (row, nullptr);
        const auto boxCentre =
            row->getPartBounds (LibraryItemRowComponent::checkBoxPart).getCentre ();
        windowTest::sendMouse (*row, boxCentre, windowTest::Mouse::move);
        windowTest::sendMouse (*row, boxCentre, windowTest::Mouse::down);
        windowTest::sendMouse (*row, boxCentre, windowTest::Mouse::up);
        sonivo::test::pumpMessagesFor (
            400); // past the double-click time; the pool's change message
    };

    click ();
    EXPECT_EQ (library->getCurrentVivaroPoolContains (soundbank), !initially);
    EXPECT_EQ (column (0).getNumSelectedRows (), 0);
    click ();
    EXPECT_EQ (library->getCurrentVivaroPoolContains (soundbank), initially);
    EXPECT_EQ (container ().getNumColumns (), 1);

    // Without the mode the box has zero width, so its centre falls on x 5, plain row area. The
    // same click now selects the row and opens a second column, and the pool stays as it was.
    setVivaroSelection (false);
    click ();
    EXPECT_EQ (library->getCurrentVivaroPoolContains (soundbank), initially);
    EXPECT_TRUE (column (0).isRowSelected (harbourRow));
    EXPECT_EQ (container ().getNumColumns (), 2);
}

TEST_F (RowComponentTest, RowComponentsAndTheirTimersExistForVisibleRowsOnly)
{
    // Taken before the folder opens, so that the last check measures the growth caused by opening
    // it.
    const int before = LibraryItemRowComponent::getNumLiveInstances ();
    openFolder ("Big");
    // The division drops a partly visible row; the + 4 in the limits below leaves room for such
    // rows and for spares the list keeps.
    const int visibleRows =
        column (3).getViewport ()->getMaximumVisibleHeight () / column (3).getRowHeight ();
    ASSERT_LT (visibleRows, 40);

    int inBigColumn = 0;
    // The rows are not direct children of the list but sit deeper, inside its viewport, hence the
    // recursion. A std::function is needed because a lambda held in an auto variable cannot call
    // itself by name.
    std::function<void (juce::Component&)> count = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren ())
        {
            inBigColumn += dynamic_cast<LibraryItemRowComponent*> (child) != nullptr ? 1 : 0;
            count (*child);
        }
    };
    count (column (3));
    EXPECT_GT (inBigColumn, 0);
    EXPECT_LE (inBigColumn, visibleRows + 4);
    // The root's 4 rows, the soundbank's 1, "Loops"' 3 and the visible part of "Big".
    EXPECT_LE (LibraryItemRowComponent::getNumLiveInstances () - before,
               4 + 1 + 3 + visibleRows + 4);
}

TEST_F (RowComponentTest, TheProgressIsThePrelistenPositionClampedToTheLength)
{
    openFolder ("Kit");
    auto* row = rowComponent (3, 0);
    ASSERT_NE (row, nullptr);

    // The engine's prelisten source, as a finished load leaves it: a buffer of the length.
    auto& source = instance->engine->getPrelistenChain ()->getSource ();
    // A length of 0 stands for nothing loaded and passes a null buffer.
    const auto load = [&source] (int length, juce::int64 position)
    {
        source.setBuffer (length > 0 ? new juce::AudioBuffer<float> (1, length) : nullptr, true);
        source.setNextReadPosition (position);
    };

    // 250 of 1000 gives 0.25. Position 2000 lies past the end and gives 1, -5 gives 0, and a
    // missing buffer gives 0 instead of a division by zero.
    const struct
    {
        int length;
        juce::int64 position;
        float expected;
    } cases[] = {{1000, 250, 0.25f}, {1000, 2000, 1.0f}, {1000, -5, 0.0f},
                 {0, 10, 0.0f},      {1000, 999, 0.999f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + " of " + juce::String (c.length));
        load (c.length, c.position);
        // Called directly, the callback reads the position at once. The message loop does not run
        // in this loop, so the row's own timer cannot interfere.
        row->timerCallback ();
        EXPECT_FLOAT_EQ (row->getProgress (), c.expected);
    }

    // The row's own 66 ms timer reads it too.
    load (1000, 500);
    // The table ended on 0.999, so 0.5 can only come from a new reading, and 0.5 is exact in a
    // float, which makes == usable here.
    EXPECT_TRUE (
        sonivo::test::pumpMessagesUntil ([row] { return row->getProgress () == 0.5f; }, 1000));
    load (0, 0);
}

TEST_F (RowComponentTest, OnlyThePrelistenedSampleShowsThePauseSymbolOthersKeepThePlayTriangle)
{
    openFolder ("Kit");
    auto* playing = rowComponent (3, 0);
    auto* other = rowComponent (3, 2);
    ASSERT_NE (playing, nullptr);
    ASSERT_NE (other, nullptr);
    setPrelistenUrl (playing->getItem ()->getUrl ());

    const auto icon = playing->getPartBounds (LibraryItemRowComponent::iconPart).toFloat ();
    // The symbol's square is the middle 40 % of the icon: for a 20 px icon, 8 px wide and starting
    // 6 px in. The icon's y is left out because the part starts at 0.
    const juce::Rectangle<float> q (icon.getX () + 0.3f * icon.getWidth (),
                                    0.3f * icon.getHeight (), 0.4f * icon.getWidth (),
                                    0.4f * icon.getHeight ());
    const juce::Point<float> insideFirstBar (q.getX () + 0.12f * q.getWidth (), q.getCentreY ());
    const juce::Point<float> insideTriangle (q.getX () + 0.25f * q.getWidth (), q.getCentreY ());

    EXPECT_EQ (pixelAt (*playing, insideFirstBar), juce::Colour (0xffff5c00));
    EXPECT_EQ (pixelAt (*other, insideTriangle), juce::Colour (0xffffffff));
    // The pause symbol must replace the triangle, not be drawn over it: this point is white in a
    // row that shows the triangle.
    EXPECT_NE (pixelAt (*playing, insideTriangle), juce::Colour (0xffffffff));
}
} // namespace
} // namespace browserTest

namespace browserTest
{
namespace
{
TEST_F (RowComponentTest, ThePlaceholderRowDrawsDashesAndAShortRowDrawsNoneInsteadOfHanging)
{
    auto root = library->getRootItem ();
    auto* placeholder = root->getChildren ()[1].get ();
    // The test relies on the root's second child being the placeholder, so it stops here if the
    // library's order changes.
    ASSERT_EQ (placeholder->getItemType (), SonivoLibraryItem::emptyItemType);

    LibraryItemRowComponent row (model (0), container ());
    row.setRow (1, false, placeholder, {}, false);

    // 20 high: the first dash runs from the text's start (x 5) to 0.8 x 20 = 16 at mid-height.
    row.setSize (200, 20);
    // x 10 lies inside the first dash, 5 to 16, and y 10 is half of the row's height.
    EXPECT_EQ (pixelAt (row, {10.0f, 10.0f}), juce::Colour (0xffb9b9a4));

    // 5 high: the first dash would end left of its start (0.8 x 5 = 4 < 5), and stepping by
    // it would never pass the icon; nothing is drawn.
    row.setSize (200, 5);
    // One snapshot serves the whole loop, where pixelAt would render the row again for each of the
    // 200 pixels.
    const auto image = row.createComponentSnapshot (row.getLocalBounds (), false, 1.0f);
    for (int x = 0; x < 200; ++x)
        EXPECT_EQ (image.getPixelAt (x, 2).getAlpha (), 0) << x;
}
} // namespace
} // namespace browserTest
