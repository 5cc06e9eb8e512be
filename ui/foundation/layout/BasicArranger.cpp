/*
 * Measures and places the rows of a section along one axis. Measuring, arranging and content
 * sizing each work on their own copy of the child list, let insertChildSpacers put temporary
 * sections into it and delete those before returning. arrange turns relative limits into pixels of
 * the given area, takes the total from getSizeLimits, hands out the free pixels, sets the bounds
 * and then puts the absolute limits back. Because it changes limit fields of the children on the
 * way, a path that has passed applyRelativeLimits must also reach restoreAbsoluteLimits.
 */
#include "ui/foundation/layout/BasicArranger.h"

#include "ui/foundation/layout/Section.h"

#include <algorithm>
#include <vector>

namespace tarvon::Layout
{
namespace
{
// These four accessors return references into the caller's limits, so one piece of code can read
// and add for both directions. Along is the axis the rows follow: for a column that is the height,
// and across is the width.
int& minAlong (SizeLimits& limits, bool horizontal)
{
    return horizontal ? limits.minWidth : limits.minHeight;
}
int& maxAlong (SizeLimits& limits, bool horizontal)
{
    return horizontal ? limits.maxWidth : limits.maxHeight;
}
int& minAcross (SizeLimits& limits, bool horizontal)
{
    return horizontal ? limits.minHeight : limits.minWidth;
}
int& maxAcross (SizeLimits& limits, bool horizontal)
{
    return horizontal ? limits.maxHeight : limits.maxWidth;
}

/** A fraction of an extent in single precision, rounded as juce::roundToInt rounds. */
int relativePixels (float fraction, int extent)
{
    return juce::roundToInt (fraction * (float)extent);
}

// Turns relative limits into pixels of the area; a negative fraction means that none is set. The
// minimum is first cut to the current maximum, then the maximum is raised to at least the new
// minimum, so the two stay in order. In a width of 300 a minimum of 0.5 gives 150, but 120 if
// maxWidth is 120.
void applyRelativeLimits (Section& row, const juce::Rectangle<int>& area)
{
    if (row.minRelativeWidth >= 0.0f)
        row.minWidth =
            std::min (relativePixels (row.minRelativeWidth, area.getWidth ()), row.maxWidth);
    if (row.maxRelativeWidth >= 0.0f)
        row.maxWidth =
            std::max (relativePixels (row.maxRelativeWidth, area.getWidth ()), row.minWidth);
    if (row.minRelativeHeight >= 0.0f)
        row.minHeight =
            std::min (relativePixels (row.minRelativeHeight, area.getHeight ()), row.maxHeight);
    if (row.maxRelativeHeight >= 0.0f)
        row.maxHeight =
            std::max (relativePixels (row.maxRelativeHeight, area.getHeight ()), row.minHeight);
}

// Takes back what applyRelativeLimits wrote, using the base values and only for limits that have a
// relative value. The limit being restored wins over its partner: a restored maximum pulls the
// minimum down, a restored minimum pushes the maximum up.
void restoreAbsoluteLimits (Section& child)
{
    if (child.maxRelativeWidth >= 0.0f)
    {
        child.maxWidth = child.baseMaxWidth;
        child.minWidth = std::min (child.minWidth, child.maxWidth);
    }
    if (child.minRelativeWidth >= 0.0f)
    {
        child.minWidth = child.baseMinWidth;
        child.maxWidth = std::max (child.maxWidth, child.minWidth);
    }
    if (child.maxRelativeHeight >= 0.0f)
    {
        child.maxHeight = child.baseMaxHeight;
        child.minHeight = std::min (child.minHeight, child.maxHeight);
    }
    if (child.minRelativeHeight >= 0.0f)
    {
        child.minHeight = child.baseMinHeight;
        child.maxHeight = std::max (child.maxHeight, child.minHeight);
    }
}
} // namespace

// The caller must take ownership; insertChildSpacers gives the result to its OwnedArray. The
// spacer stretches along the axis and is zero across it, so it adds nothing to the cross limits.
// In a row, sizes 5 to 20 give a width of 5 to 20 and a height of 0.
Section* BasicArranger::createSpacer () const
{
    auto* spacer = new Section ({});
    spacer->arranger.reset ();

    // A negative minimum counts as 0, and a minimum above the maximum is cut to it: 30 with a
    // maximum of 10 gives 10 for both.
    const int s = std::max (0, childSpacerSize.minimum);
    const int m = std::min (childSpacerSize.maximum, unlimited);
    const int low = std::min (s, m);
    const bool horizontalRow = arrangement == horizontal;

    (horizontalRow ? spacer->minWidth : spacer->minHeight) = low;
    (horizontalRow ? spacer->maxWidth : spacer->maxHeight) = m;
    (horizontalRow ? spacer->minHeight : spacer->minWidth) = 0;
    (horizontalRow ? spacer->maxHeight : spacer->maxWidth) = 0;
    spacer->baseMinWidth = spacer->minWidth;
    spacer->baseMaxWidth = spacer->maxWidth;
    spacer->baseMinHeight = spacer->minHeight;
    spacer->baseMaxHeight = spacer->maxHeight;

    // A square of the stored minimum, so that content sizes count the spacer.
    spacer->bounds = {0, 0, childSpacerSize.minimum, childSpacerSize.minimum};
    return spacer;
}

// With all three placements, A B C becomes s A s B s C s. A gap gets its spacer from the row that
// follows it, so a collapsed B gives A B s C for inBetween alone.
void BasicArranger::insertChildSpacers (juce::Array<Section*>& rows,
                                        juce::OwnedArray<Section>& created) const
{
    // Taken before anything is added, so a trailing spacer is not treated as a row. The loop below
    // runs backwards because each insertion shifts only the rows already handled.
    const int count = rows.size ();

    if ((childSpacerPlacement & after) != 0)
        rows.add (created.add (createSpacer ()));

    if ((childSpacerPlacement & inBetween) != 0 && count >= 2)
        for (int j = count - 1; j >= 1; --j)
            if (!rows.getUnchecked (j)->isCollapsed ())
                rows.insert (j, created.add (createSpacer ()));

    if ((childSpacerPlacement & before) != 0)
        rows.insert (0, created.add (createSpacer ()));
}

// Along the axis the limits add up; across it the largest minimum and the largest maximum count.
// Rows of 50 to 100 and 30 to 60 give 80 to 160 along.
SizeLimits BasicArranger::getSizeLimits (juce::Array<Section*> rows)
{
    juce::OwnedArray<Section> spacers;
    insertChildSpacers (rows, spacers);

    const bool horizontalRow = arrangement == horizontal;
    SizeLimits sum{0, 0, 0, 0};

    for (auto* row : rows)
    {
        auto limits = row->getSizeLimits ();

        minAlong (sum, horizontalRow) += minAlong (limits, horizontalRow);
        auto& maximum = maxAlong (sum, horizontalRow);
        maximum += maxAlong (limits, horizontalRow);
        // Capping after each row keeps several unlimited rows from adding up past unlimited.
        if (maximum > unlimited - 1)
            maximum = unlimited;
        maximum = std::max (maximum, minAlong (sum, horizontalRow));

        auto& acrossMin = minAcross (sum, horizontalRow);
        acrossMin = std::max (acrossMin, minAcross (limits, horizontalRow));
        auto& acrossMax = maxAcross (sum, horizontalRow);
        acrossMax = std::max ({acrossMax, maxAcross (limits, horizontalRow), acrossMin});
    }

    spacers.clear ();
    return sum;
}

void BasicArranger::arrange (juce::Array<Section*> children, const juce::Rectangle<int>& area)
{
    // Also guarantees at least one row below, which the modulo in the pixel loop needs.
    if (children.isEmpty ())
        return;

    juce::OwnedArray<Section> spacers;
    auto rows = children;
    insertChildSpacers (rows, spacers);

    if (area.getWidth () > 0 && area.getHeight () > 0)
        for (auto* row : rows)
            applyRelativeLimits (*row, area);

    const bool horizontalRow = arrangement == horizontal;
    // Gets the list without spacers, since getSizeLimits inserts its own; passing rows would count
    // them twice. The children already carry their relative limits here, so the total includes
    // them.
    auto total = getSizeLimits (children);
    const int widthTarget = std::clamp (area.getWidth (), total.minWidth, total.maxWidth);
    const int heightTarget = std::clamp (area.getHeight (), total.minHeight, total.maxHeight);
    const int alongTarget = horizontalRow ? widthTarget : heightTarget;
    const int acrossTarget = horizontalRow ? heightTarget : widthTarget;

    const int n = rows.size ();
    std::vector<SizeLimits> limits ((size_t)n);
    std::vector<int> sizes ((size_t)n);
    long long sum = 0;
    for (int i = 0; i < n; ++i)
    {
        limits[(size_t)i] = rows.getUnchecked (i)->getSizeLimits ();
        sizes[(size_t)i] = minAlong (limits[(size_t)i], horizontalRow);
        sum += sizes[(size_t)i];
    }

    // Free pixels go round robin, starting at row 1; a row at a positive minimum waits until
    // another row is at least as long.
    std::vector<bool> growing ((size_t)n, true);
    int growingCount = n;
    int cursor = n;
    // With A at 100 to 200 and B at 0 to unlimited in 250 pixels, B grows alone to 100, then both
    // share the last 50 and end at 125. Only the single longest row can wait, and only while
    // another row is still growing, so the loop cannot stall.
    while (sum < alongTarget && growingCount > 0)
    {
        cursor = (cursor + 1) % n;
        const auto i = (size_t)cursor;
        if (!growing[i])
            continue;

        const int minimum = minAlong (limits[i], horizontalRow);
        if (minimum > 0 && sizes[i] == minimum && growingCount >= 2)
        {
            bool anotherAsLong = false;
            for (size_t j = 0; j < sizes.size () && !anotherAsLong; ++j)
                anotherAsLong = j != i && sizes[j] >= sizes[i];
            if (!anotherAsLong)
                continue;
        }

        if (sizes[i] < maxAlong (limits[i], horizontalRow))
        {
            ++sizes[i];
            ++sum;
        }
        else
        {
            growing[i] = false;
            --growingCount;
        }
    }

    const int areaAcross = horizontalRow ? area.getHeight () : area.getWidth ();
    int offset = 0;
    for (int r = 0; r < n; ++r)
    {
        const auto i = (size_t)r;
        auto* row = rows.getUnchecked (r);
        // No check against the row's minimum is needed: acrossTarget is at least the largest
        // minimum of all rows.
        const int across = std::min (acrossTarget, maxAcross (limits[i], horizontalRow));

        // Stays 0 for top or left. In an area of 100, a row of 40 moves by 30 when centred and by
        // 60 at the far edge; a row larger than the area gets a negative shift and sticks out.
        int shift = 0;
        if (horizontalRow)
        {
            if ((row->justification & juce::Justification::verticallyCentred) != 0)
                shift = (areaAcross - across) / 2;
            else if ((row->justification & juce::Justification::bottom) != 0)
                shift = areaAcross - across;
        }
        else
        {
            if ((row->justification & juce::Justification::horizontallyCentred) != 0)
                shift = (areaAcross - across) / 2;
            else if ((row->justification & juce::Justification::right) != 0)
                shift = areaAcross - across;
        }

        // Spacers only move the offset on; they are deleted below and need no bounds.
        if (!spacers.contains (row))
        {
            const auto rectangle =
                horizontalRow ? juce::Rectangle<int> (area.getX () + offset, area.getY () + shift,
                                                      sizes[i], across)
                              : juce::Rectangle<int> (area.getX () + shift, area.getY () + offset,
                                                      across, sizes[i]);
            row->setBounds (rectangle);
        }
        offset += sizes[i];
    }

    // The pixel values hold for this area only. The next measurement or arrangement must start
    // from the absolute limits again.
    for (auto* child : children)
        restoreAbsoluteLimits (*child);

    spacers.clear ();
}

// Adds up sizes along the axis and takes the largest across it: 100 × 20 and 50 × 30 in a row give
// 150 × 30.
juce::Rectangle<int> BasicArranger::getContentSize (juce::Array<Section*> rows)
{
    juce::OwnedArray<Section> spacers;
    insertChildSpacers (rows, spacers);

    const bool horizontalRow = arrangement == horizontal;
    int width = 0;
    int height = 0;
    for (auto* row : rows)
    {
        if (row->isCollapsed ())
            continue;
        const auto size = row->getContentSize ();
        // A row that is empty in one direction counts in neither, so its other extent does not
        // enlarge the result.
        if (size.getWidth () <= 0 || size.getHeight () <= 0)
            continue;

        if (horizontalRow)
        {
            width += size.getWidth ();
            height = std::max (height, size.getHeight ());
        }
        else
        {
            width = std::max (width, size.getWidth ());
            height += size.getHeight ();
        }
    }

    spacers.clear ();
    return {width, height};
}
} // namespace tarvon::Layout
