/*
 * Applies section markup and checks both the fields it sets and the exact text of the messages it
 * reports. Each table row is written after a section name, applied through AppliedMarkup and then
 * examined by the row's own check. Attributes take effect in the order written, so several rows
 * repeat or swap keywords to show what a later one does to an earlier one. The remaining tests
 * call a keyword through the registry, count the registry and carry a spacer from markup through
 * to a layout.
 */
#include "tests/ui/LayoutTestSupport.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/layout/LayoutAttributes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using sonivo::test::AppliedMarkup;
using namespace tarvon::Layout;

namespace
{
// The cast to a reference throws if the arranger has another type, so a check cannot read the
// wrong object. The arranger must not be null.
BasicArranger& arrangerOf (Section& s)
{
    return dynamic_cast<BasicArranger&> (*s.arranger);
}

struct AttributeCase
{
    /** Attributes written after the section name "A". */
    const char* attributes;
    // The complete expected output, one line per message; an empty string demands silence. The
    // number in brackets is the line of the token concerned.
    const char* messages;
    std::function<void (Section&)> check;
};

// Four numbers are top, left, bottom, right; two are horizontal, then vertical, so [10 5] puts 10
// at the left and right. A failed attribute may still change its field: padding [1 2 3] ends at 0
// instead of the earlier 3, width [10 20] uses the 10, and visibility "gone" ends as visible. A
// failed "diagonal" keeps horizontal. Placement words combine as flags, so "before" and "after"
// give 6 although the brackets are reported. centredRight is 34: right (2) plus vertically centred
// (32).
const std::vector<AttributeCase> attributeCases{
    {"padding = [1 2 3 4]", "",
     [] (Section& s) { EXPECT_EQ (s.padding, juce::BorderSize<int> (1, 2, 3, 4)); }},
    {"padding = [10 5]", "",
     [] (Section& s) { EXPECT_EQ (s.padding, juce::BorderSize<int> (5, 10, 5, 10)); }},
    {"margin = 7", "", [] (Section& s) { EXPECT_EQ (s.margin, juce::BorderSize<int> (7)); }},
    {"padding = 3 padding = [1 2 3]",
     "Section markup (1): error: invalid element count for 'padding'\n",
     [] (Section& s) { EXPECT_EQ (s.padding, juce::BorderSize<int> (0)); }},
    {"width = 3.5", "Section markup (1): warning: value '3.5' may be parsed incorrectly to (i)3\n",
     [] (Section& s)
     {
         EXPECT_EQ (s.minWidth, 3);
         EXPECT_EQ (s.maxWidth, 3);
     }},
    {"width = [10 20]", "Section markup (1): error: invalid element count for 'width'\n",
     [] (Section& s) { EXPECT_EQ (s.maxWidth, 10); }},
    {"width = 40 width",
     "Section markup (0): error: no value tokens for vector\n"
     "Section markup (1): error: invalid element count for 'width'\n",
     [] (Section& s)
     {
         EXPECT_EQ (s.minWidth, 40);
         EXPECT_EQ (s.maxWidth, 40);
     }},
    {"width = -5", "",
     [] (Section& s)
     {
         // A fixed width is stored as written, base value included, while the minWidth of -3
         // further down ends at 0.
         EXPECT_EQ (s.minWidth, -5);
         EXPECT_EQ (s.maxWidth, -5);
         EXPECT_EQ (s.baseMinWidth, -5);
     }},
    {"minHeight = 50 maxHeight = 20", "",
     [] (Section& s)
     {
         // The later maximum pulls the earlier minimum down from 50 to 20.
         EXPECT_EQ (s.minHeight, 20);
         EXPECT_EQ (s.maxHeight, 20);
     }},
    {"maxWidth = 1000000 minWidth = -3", "",
     [] (Section& s)
     {
         EXPECT_EQ (s.minWidth, 0);
         // A very large maximum ends up as exactly unlimited.
         EXPECT_EQ (s.maxWidth, unlimited);
     }},
    {"relativeWidth = 1.5", "", [] (Section& s) { EXPECT_EQ (s.maxRelativeWidth, 1.0f); }},
    {"relativeWidth = 0.4 width = 10", "",
     [] (Section& s)
     {
         // An absolute width switches the relative one off; a negative value means that none is
         // set.
         EXPECT_LT (s.minRelativeWidth, 0.0f);
         EXPECT_LT (s.maxRelativeWidth, 0.0f);
     }},
    {"size = 50", "",
     [] (Section& s)
     {
         // One number serves both axes, so the check takes the minimum of one and the maximum of
         // the other.
         EXPECT_EQ (s.minWidth, 50);
         EXPECT_EQ (s.maxHeight, 50);
     }},
    {"minSize = [200 80] maxSize = [100 50]", "",
     [] (Section& s)
     {
         // In a pair the width comes first. The smaller maximum, written later, wins on both axes.
         EXPECT_EQ (s.minWidth, 100);
         EXPECT_EQ (s.maxWidth, 100);
         EXPECT_EQ (s.minHeight, 50);
         EXPECT_EQ (s.maxHeight, 50);
     }},
    {"relativeSize = [0.4 0.25]", "",
     [] (Section& s)
     {
         EXPECT_FLOAT_EQ (s.minRelativeWidth, 0.4f);
         EXPECT_FLOAT_EQ (s.maxRelativeHeight, 0.25f);
     }},
    {"height = 40 width = 100", "",
     [] (Section& s)
     {
         // The order decides: height before width leaves both flags on, while the same two
         // attributes the other way round, in the next row, clear both.
         EXPECT_TRUE (s.widthFromChildren);
         EXPECT_TRUE (s.heightFromChildren);
     }},
    {"width = 100 height = 40", "",
     [] (Section& s)
     {
         EXPECT_FALSE (s.widthFromChildren);
         EXPECT_FALSE (s.heightFromChildren);
     }},
    {"arrange = horizontal arrange = diagonal",
     "Section markup (1): error: invalid value 'diagonal' for 'arrange'\n",
     [] (Section& s) { EXPECT_EQ (arrangerOf (s).arrangement, BasicArranger::horizontal); }},
    {"childSpacerSize = 5", "",
     [] (Section& s)
     {
         // Giving a size is enough to turn spacers on between the children; a size of 0, in the
         // next row, turns them off.
         EXPECT_EQ (arrangerOf (s).childSpacerPlacement, BasicArranger::inBetween);
         EXPECT_EQ (arrangerOf (s).childSpacerSize.minimum, 5);
         EXPECT_EQ (arrangerOf (s).childSpacerSize.maximum, 5);
     }},
    {"childSpacerSize = 0", "",
     [] (Section& s) { EXPECT_EQ (arrangerOf (s).childSpacerPlacement, 0); }},
    {"childSpacerSize = [4 2]", "",
     [] (Section& s) { EXPECT_EQ (arrangerOf (s).childSpacerSize.maximum, 4); }},
    {"childSpacerPlacement = [before after]",
     "Section markup (1): error: invalid value '[' for 'childSpacerPlacement'\n"
     "Section markup (1): error: invalid value ']' for 'childSpacerPlacement'\n",
     [] (Section& s) { EXPECT_EQ (arrangerOf (s).childSpacerPlacement, 6); }},
    {"justification = middle",
     "Section markup (1): error: invalid value 'middle' for juce::Justification\n",
     [] (Section& s) { EXPECT_EQ (s.justification, 0); }},
    {"justification = centredRight", "", [] (Section& s) { EXPECT_EQ (s.justification, 34); }},
    {"visibility = hidden visibility = gone",
     "Section markup (1): error: invalid value 'gone' for tarvon::Layout::Visibility\n",
     [] (Section& s) { EXPECT_EQ (s.visibility, Visibility::visible); }},
    {"visibility = [collapsed]",
     "Section markup (1): error: invalid element count for tarvon::Layout::Visibility\n"
     "Section markup (1): error: invalid value '[' for tarvon::Layout::Visibility\n",
     [] (Section& s) { EXPECT_EQ (s.visibility, Visibility::visible); }},
    {"relativeWidth = <0.5> minWidth = abc",
     "Section markup (1): error: value 'abc' could not be parsed as i\n",
     [] (Section& s)
     {
         // Angle brackets enclose a value as square ones do. The unreadable minimum leaves the
         // field at 0.
         EXPECT_FLOAT_EQ (s.maxRelativeWidth, 0.5f);
         EXPECT_EQ (s.minWidth, 0);
     }},
    {"width = [ ]", "Section markup (1): error: invalid element count for 'width'\n",
     [] (Section& s) { EXPECT_EQ (s.maxWidth, unlimited); }},
    // A vector needs brackets: the second number is read as the next key.
    {"margin = 10 20", "Section markup (1): warning: unknown attribute '20'\n",
     [] (Section& s) { EXPECT_EQ (s.margin, juce::BorderSize<int> (10)); }},
};

TEST (LayoutAttributes, KeywordsSetTheirFieldsAndReportTheirProblems)
{
    for (const auto& c : attributeCases)
    {
        SCOPED_TRACE (c.attributes);
        AppliedMarkup applied (std::string ("A ") + c.attributes);
        // The text is compared as a whole, so an extra message fails the row just as a missing one
        // does.
        EXPECT_EQ (applied.messages, c.messages);
        c.check (applied.first ());
    }
}

TEST (LayoutAttributes, ArrangerKeywordsNeedABasicArranger)
{
    // Only its type matters: it implements the interface but is no BasicArranger, which is the
    // case the keyword must refuse with a warning.
    struct OtherArranger : ArrangerBase
    {
        SizeLimits getSizeLimits (juce::Array<Section*>) override { return {}; }
        void arrange (juce::Array<Section*>, const juce::Rectangle<int>&) override {}
        juce::Rectangle<int> getContentSize (juce::Array<Section*>) override { return {}; }
    };

    Section section ("s");
    section.arranger = std::make_unique<OtherArranger> ();
    Token key;
    key.text = "arrange";
    // This line number has to come back in the brackets of the warning.
    key.line = 4;
    Token value;
    value.text = "horizontal";

    // The capture must start before apply, which writes its warning to stderr.
    sonivo::test::StderrCapture capture;
    attributeRegistry ().at ("arrange")->apply (section, key, {value});
    EXPECT_EQ (
        capture.text (),
        "Section markup (4): warning: setting 'arrange' is only supported if the Section has an "
        "arranger of type BasicArranger\n");
}

TEST (LayoutAttributes, TheRegistryHoldsTheTwentyFiveKeywords)
{
    // Adding or removing a keyword means changing this number.
    EXPECT_EQ (attributeRegistry ().size (), 25u);
}

TEST (LayoutAttributes, ASpacerSizeFromMarkupSpacesTheChildrenExactly)
{
    AppliedMarkup applied ("Row arrange = horizontal childSpacerSize = 5 size = [100 10] { L "
                           "maxWidth = 20, R maxWidth = 20 }");
    // The children stop at 20 and the spacer is fixed at 5, so R starts at 25 and the other 55
    // pixels of the row stay empty.
    applied.first ().setBounds ({0, 0, 100, 10});
    EXPECT_EQ (applied.first ().children[0]->bounds, juce::Rectangle<int> (0, 0, 20, 10));
    EXPECT_EQ (applied.first ().children[1]->bounds, juce::Rectangle<int> (25, 0, 20, 10));
}
} // namespace
