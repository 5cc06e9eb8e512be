#include "ui/editor/WavelensComponent.h"

#include <gtest/gtest.h>

namespace
{
struct SnapCase
{
    float raw;
    std::vector<double> snaps;
    double expected;
};

TEST (WavelensPosition, RawFractionsSnapToTheNearerNeighbourAndAWholeTurnIsZero)
{
    const std::vector<double> quarters{0.0, 0.25, 0.5, 0.75, 1.0};
    const SnapCase cases[] = {
        {0.125f, quarters, 0.0f},   // a tie keeps the earlier position
        {0.13f, quarters, 0.25f},
        {0.9f, quarters, 0.0f},     // snaps to 1.0, reported as 0.0
        {0.6f, quarters, 0.5f},
        {0.0f, quarters, 0.0f},
        {0.6f, {0.1, 0.2}, 0.6f},   // nothing above: unsnapped
        {0.37f, {}, 0.37f},         // no snap list: unsnapped
        {0.99f, {0.5}, 0.99f},
        {0.05f, {0.5}, 0.5f},       // nothing below the first snap: the start value never wins
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "raw " << c.raw << " over " << c.snaps.size () << " snaps");
        juce::Array<double> snaps;
        for (auto s : c.snaps)
            snaps.add (s);
        EXPECT_DOUBLE_EQ (WavelensComponent::snapFraction (c.raw, snaps), c.expected);
    }
}
} // namespace
