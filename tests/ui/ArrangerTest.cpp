/*
 * Gives child sections size limits, has a BasicArranger place them and compares the resulting
 * integer rectangles. A table row joins an arranger, an area and the children with their setups;
 * one test builds a parent from each row and lays it out through setBounds. The later tests ask
 * the parent for its size limits and its content size, which are worked out from the children.
 * Limits must come out of a layout as they went in.
 */
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/layout/Section.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using tarvon::Layout::BasicArranger;
using tarvon::Layout::Section;
using tarvon::Layout::unlimited;
using tarvon::Layout::Visibility;

namespace
{
using Setup = std::function<void (Section&)>;

// Leaves a section at its defaults: minimum 0, maximum unlimited.
Setup none ()
{
    return [] (Section&) {};
}
Setup minWidth (int w)
{
    return [w] (Section& s) { s.setMinimumWidth (w); };
}
Setup maxWidth (int w)
{
    return [w] (Section& s) { s.setMaximumWidth (w); };
}
Setup maxHeight (int h)
{
    return [h] (Section& s) { s.setMaximumHeight (h); };
}
// Equal minimum and maximum leave no play, so the section gets exactly this share of the area.
Setup relativeHeight (float f)
{
    return [f] (Section& s) { s.minRelativeHeight = s.maxRelativeHeight = f; };
}
Setup relativeWidth (float f)
{
    return [f] (Section& s) { s.minRelativeWidth = s.maxRelativeWidth = f; };
}
Setup collapsed ()
{
    return [] (Section& s) { s.visibility = Visibility::collapsed; };
}
// Runs a before b on the same section. Both are captured by value, so the result may outlive the
// arguments.
Setup both (Setup a, Setup b)
{
    return [a, b] (Section& s)
    {
        a (s);
        b (s);
    };
}

struct Child
{
    Setup setup;
    // In the coordinates of the area, not relative to its corner: the area at (5, 5) has its first
    // child at (5, 5).
    juce::Rectangle<int> expected;
};

struct ArrangeCase
{
    const char* name;
    BasicArranger arranger;
    juce::Rectangle<int> area;
    std::vector<Child> children;
};

constexpr int h = BasicArranger::horizontal;
constexpr int v = BasicArranger::vertical;
// A spacer that may vanish or take all the free room, as the 60 pixels between two children of 20
// in 100. It must stay above the table, whose rows copy it.
const BasicArranger::SpacerSize anySpacer{0, unlimited};

// The uneven splits fit a rounded share of what is left, with halves going to the even number: 301
// / 2 = 150.5 gives 150 and leaves 151; 100 gives 33, then 67 / 2 = 33.5 gives 34 and leaves 33. A
// minimum is a floor and not an addition, so minWidth 100 still gets 150 of 300. A collapsed child
// has no size but keeps a position, centred across the row at y = 5. In the empty area, 0.1 would
// give 10 pixels, yet the child gets half of the 100.
const std::vector<ArrangeCase> arrangeCases{
    {"odd pixel goes to the second of two",
     {h, anySpacer, 0},
     {0, 0, 301, 10},
     {{none (), {0, 0, 150, 10}}, {none (), {150, 0, 151, 10}}}},
    {"three in 100",
     {h, anySpacer, 0},
     {0, 0, 100, 10},
     {{none (), {0, 0, 33, 10}}, {none (), {33, 0, 34, 10}}, {none (), {67, 0, 33, 10}}}},
    {"minWidth 100 first, unlimited second",
     {h, anySpacer, 0},
     {0, 0, 300, 10},
     {{minWidth (100), {0, 0, 150, 10}}, {none (), {150, 0, 150, 10}}}},
    {"unlimited first, minWidth 100 second",
     {h, anySpacer, 0},
     {0, 0, 300, 10},
     {{none (), {0, 0, 150, 10}}, {minWidth (100), {150, 0, 150, 10}}}},
    {"relativeHeight 0.25 of 400",
     {v, anySpacer, 0},
     {0, 0, 10, 400},
     {{relativeHeight (0.25f), {0, 0, 10, 100}}, {none (), {0, 100, 10, 300}}}},
    {"relativeWidth 0.5 of 301 rounds half to even",
     {h, anySpacer, 0},
     {0, 0, 301, 10},
     {{relativeWidth (0.5f), {0, 0, 150, 10}}}},
    {"maxHeight 40 centred in a row of 100",
     {h, anySpacer, 0},
     {0, 0, 50, 100},
     {{maxHeight (40), {0, 30, 50, 40}}}},
    {"spacer between two maxWidth 20",
     {h, anySpacer, BasicArranger::inBetween},
     {0, 0, 100, 10},
     {{maxWidth (20), {0, 0, 20, 10}}, {maxWidth (20), {80, 0, 20, 10}}}},
    {"two maxWidth 50 without spacers stay left",
     {h, anySpacer, 0},
     {0, 0, 300, 10},
     {{maxWidth (50), {0, 0, 50, 10}}, {maxWidth (50), {50, 0, 50, 10}}}},
    {"minima larger than the area run past it",
     {h, anySpacer, 0},
     {0, 0, 300, 10},
     {{minWidth (200), {0, 0, 200, 10}}, {minWidth (200), {200, 0, 200, 10}}}},
    {"collapsed middle child has no spacer before it",
     {h, {10, 10}, BasicArranger::inBetween},
     {0, 0, 100, 10},
     {{maxWidth (20), {0, 0, 20, 10}},
      {both (collapsed (), maxWidth (20)), {20, 5, 0, 0}},
      {maxWidth (20), {30, 0, 20, 10}}}},
    {"collapsed first child is still followed by a spacer",
     {h, {10, 10}, BasicArranger::inBetween},
     {0, 0, 100, 10},
     {{both (collapsed (), maxWidth (20)), {0, 5, 0, 0}},
      {maxWidth (20), {10, 0, 20, 10}},
      {maxWidth (20), {40, 0, 20, 10}}}},
    {"an empty area ignores relative sizes",
     {h, anySpacer, 0},
     {5, 5, 100, 0},
     {{relativeWidth (0.1f), {5, 5, 50, 0}}, {none (), {55, 5, 50, 0}}}},
};

TEST (BasicArranger, ArrangesTheCasesOfTheTableAndRestoresTheLimits)
{
    for (const auto& c : arrangeCases)
    {
        SCOPED_TRACE (c.name);
        Section parent ("parent");
        // The parent owns its arranger, so each round gets a copy and the table stays unchanged.
        parent.arranger = std::make_unique<BasicArranger> (c.arranger);
        for (const auto& child : c.children)
            child.setup (*parent.addChildSection ("child"));

        // This call does the layout, so arranger, children and limits must be in place before it.
        parent.setBounds (c.area);

        for (int i = 0; i < (int)c.children.size (); ++i)
        {
            SCOPED_TRACE (i);
            const auto& section = *parent.children[i];
            EXPECT_EQ (section.bounds, c.children[(size_t)i].expected);
            // Relative sizes and collapsing must leave no trace in the working limits, or the next
            // layout would start from different numbers.
            EXPECT_EQ (section.minWidth, section.baseMinWidth);
            EXPECT_EQ (section.maxWidth, section.baseMaxWidth);
            EXPECT_EQ (section.minHeight, section.baseMinHeight);
            EXPECT_EQ (section.maxHeight, section.baseMaxHeight);
        }
    }
}

TEST (BasicArranger, RelativeLimitsAreBackAtTheirAbsoluteValuesAfterArranging)
{
    Section parent ("parent");
    auto* relative = parent.addChildSection ("relative");
    relative->minRelativeHeight = relative->maxRelativeHeight = 0.25f;
    parent.addChildSection ("rest");

    parent.setBounds ({0, 0, 10, 400});

    EXPECT_EQ (relative->bounds.getHeight (), 100);
    // Compared with plain numbers instead of the base fields, so a change to both would show as
    // well.
    EXPECT_EQ (relative->minHeight, 0);
    EXPECT_EQ (relative->maxHeight, unlimited);
}

TEST (BasicArranger, SizeLimitsFollowTheChildrenOnlyWhileTheFlagsAreSet)
{
    Section parent ("parent");
    parent.arranger = std::make_unique<BasicArranger> (BasicArranger::horizontal, anySpacer, 0);
    // A maximum of its own does not stop the parent from following its children, as the first
    // result shows.
    parent.setMaximumWidth (150);
    // The order is top, left, bottom, right: 2 + 4 = 6 across and 1 + 3 = 4 down.
    parent.padding = juce::BorderSize<int> (1, 2, 3, 4);
    parent.margin = juce::BorderSize<int> (1);
    parent.addChildSection ("a")->setFixedWidth (100);
    auto* b = parent.addChildSection ("b");
    b->setMinimumWidth (80);
    b->setFixedHeight (30);

    // Children need 180 + 6 padding, capped by the own maximum of 150; the height needs 30 + 4
    // padding; margins add 2 on each axis.
    const auto fromChildren = parent.getSizeLimits ();
    EXPECT_EQ (fromChildren.minWidth, 152);
    EXPECT_EQ (fromChildren.maxWidth, 152);
    EXPECT_EQ (fromChildren.minHeight, 36);
    // Child "a" has no height limit, so the row has none, and neither padding nor margin is added
    // to unlimited.
    EXPECT_EQ (fromChildren.maxHeight, unlimited);

    // Without the flags the children and the padding no longer count: the minimum is 0 plus the
    // margin of 2, the maximum 150 + 2.
    parent.widthFromChildren = parent.heightFromChildren = false;
    const auto own = parent.getSizeLimits ();
    EXPECT_EQ (own.minWidth, 2);
    EXPECT_EQ (own.maxWidth, 152);
    EXPECT_EQ (own.minHeight, 2);
    EXPECT_EQ (own.maxHeight, unlimited);
}

TEST (BasicArranger, ContentSizeStacksLaidOutChildrenWithPadding)
{
    Section parent ("parent");
    parent.padding = juce::BorderSize<int> (5);
    parent.addChildSection ("wide")->bounds = {0, 0, 100, 20};
    parent.addChildSection ("tall")->bounds = {0, 0, 80, 30};
    parent.addChildSection ("never laid out");
    parent.addChildSection ("collapsed")->visibility = Visibility::collapsed;
    // The collapsed child gets large bounds, so it can only be left out because of its visibility.
    parent.children.getLast ()->bounds = {0, 0, 500, 500};

    // The default arranger stacks downwards: the wider child gives 100 + 10 across, and 20 + 30 +
    // 10 go down.
    EXPECT_EQ (parent.getContentSize (), juce::Rectangle<int> (0, 0, 110, 60));

    parent.arranger = std::make_unique<BasicArranger> (
        BasicArranger::horizontal, BasicArranger::SpacerSize{7, 7}, BasicArranger::inBetween);
    // Spacers count as 7 by 7 squares: 100 + 7 + 80 + 7 (before the empty one) + 10 padding.
    EXPECT_EQ (parent.getContentSize (), juce::Rectangle<int> (0, 0, 204, 40));
}
} // namespace
