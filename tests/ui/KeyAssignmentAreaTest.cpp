/*
 * Builds a KeyAssignmentArea without a window and checks its layout and the initial state of its
 * child components. Section bounds are looked up by path in the layout tree, and setting the size
 * of the area is what lays that tree out. The layout tests therefore set a size before they read
 * any bounds, while the tests of names, tooltips, texts and button states need no size at all.
 */
#include "ui/browser/ComboBoxStyle.h"
#include "ui/player/KeyAssignmentArea.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

// A path that isn't found gives a rectangle of -1s, which matches no expected bounds, so a renamed
// section shows up as a failed comparison and not as a null dereference.
Rect boundsOf (KeyAssignmentArea& area, const char* path)
{
    auto* section = area.layoutRoot.getContentRoot ()->findSection (path);
    return section == nullptr ? Rect (-1, -1, -1, -1) : section->bounds;
}

struct SectionBounds
{
    const char* path;
    Rect bounds;
};
} // namespace

TEST (KeyAssignmentArea, LaysOutItsBandsSlotsAndFooterForBothSizes)
{
    // Worked by hand. Relative heights are fractions of the whole height: TOP
    // round(0.190421 H), MIDDLE round(0.701316 H), BOTTOM the rest after two 1-pixel spacers.
    // LEFT and RIGHT share the width; S1, S3-S5 take a sixth of RIGHT, S2 a third. The footer
    // content is 0.9 of BOTTOM, centred, its three cells sharing the width after four 5-pixel
    // spacers (the first cell takes the odd pixel); PLAY's CONTENT is half of S1 after two
    // 1-pixel spacers.
    struct Case
    {
        int width, height;
        std::vector<SectionBounds> sections;
    };
    // At a height of 106, TOP takes 20 and MIDDLE 74, so MIDDLE starts at 20 + 1 = 21 and BOTTOM
    // at 21 + 74 + 1 = 96, with 10 pixels left. In the footer, 672 - 4 × 5 = 652 is shared as 218,
    // 217 and 217.
    const Case cases[] = {
        {672, 106, {{"*/TOP", {0, 0, 672, 20}}, {"*/MIDDLE", {0, 21, 672, 74}},
                    {"*/BOTTOM", {0, 96, 672, 10}}, {"*/TOP/LEFT", {0, 0, 336, 20}},
                    {"*/TOP/RIGHT", {336, 0, 336, 20}}, {"*/S1", {336, 0, 56, 20}},
                    {"*/S2", {392, 0, 112, 20}}, {"*/S3", {504, 0, 56, 20}},
                    {"*/S4", {560, 0, 56, 20}}, {"*/S5", {616, 0, 56, 20}},
                    {"*/PLAY/CONTENT", {336, 0, 27, 20}}, {"*/BOTTOM/CONTENT", {0, 96, 672, 9}},
                    {"*/LOGO", {5, 96, 218, 8}}, {"*/PROGRESSBAR", {228, 98, 217, 4}},
                    {"*/INFO", {450, 96, 217, 9}}}},
        {1344, 189, {{"*/TOP", {0, 0, 1344, 36}}, {"*/MIDDLE", {0, 37, 1344, 133}},
                     {"*/BOTTOM", {0, 171, 1344, 18}}, {"*/TOP/LEFT", {0, 0, 672, 36}},
                     {"*/TOP/RIGHT", {672, 0, 672, 36}}, {"*/S1", {672, 0, 112, 36}},
                     {"*/S2", {784, 0, 224, 36}}, {"*/S3", {1008, 0, 112, 36}},
                     {"*/S4", {1120, 0, 112, 36}}, {"*/S5", {1232, 0, 112, 36}},
                     {"*/PLAY/CONTENT", {672, 0, 55, 36}}, {"*/BOTTOM/CONTENT", {0, 172, 1344, 16}},
                     {"*/LOGO", {5, 173, 442, 14}}, {"*/PROGRESSBAR", {452, 176, 441, 8}},
                     {"*/INFO", {898, 172, 441, 16}}}},
    };
    // One area serves both cases, so the second also checks that a layout at a new size keeps
    // nothing of the earlier one.
    KeyAssignmentArea area;
    for (const auto& c : cases)
    {
        area.setSize (c.width, c.height);
        for (const auto& s : c.sections)
        {
            SCOPED_TRACE (juce::String (c.width) + " " + s.path);
            EXPECT_EQ (boundsOf (area, s.path), s.bounds);
        }
        EXPECT_EQ (area.loopsView->getBounds (), boundsOf (area, "*/MIDDLE"));
    }
}

TEST (KeyAssignmentArea, ChildrenCarryTheirNamesAndTooltips)
{
    KeyAssignmentArea area;
    struct Child
    {
        juce::Component* component;
        const char* name;
        const char* tooltip;
    };
    // An empty name or a null tooltip means that the loop below doesn't check it for that child.
    const Child children[] = {
        {area.playButton, "play", "Play selected loops"},
        {area.padKeySwitch, "PadKeyView Switch", "Switch between keyboard and pad view"},
        {area.selectAllButton, "ALL", "Select all mapped samples"},
        {area.linkButton, "link", "Follow MIDI: If active wavelens will display last triggered sample"},
        {area.snapCombo, "snapCombo", "Choose snap grid"},
        {area.outputBusCombo, "editLoop.outputBus", "Chose output for selected sample"},
        {area.gainLabel, "MasterGain", "Control master output volume"},
        {area.undoButton, "undo", "Undo"},
        {area.redoButton, "redo", "Redo"},
        {area.gainSlider, "", "control the master output volume"},
        {&area.vivaroButton, "", "Randomly replace samples with samples from same instrument group"},
        {area.octaveSelector, "OctaveSelector", "Select displayed octave in pad view"},
        {area.infoLabel, "new label", nullptr},
        {area.progressBar, "jobQueueProgress", nullptr},
        {area.clipButton, "", nullptr},
    };
    for (const auto& c : children)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (c.component, nullptr);
        if (*c.name != 0)
        {
            EXPECT_EQ (c.component->getName (), c.name);
        }
        if (c.tooltip != nullptr)
        {
            // A plain juce::Component has no tooltip, so the cast has to find the TooltipClient
            // side of the child before the text can be read.
            auto* client = dynamic_cast<juce::TooltipClient*> (c.component);
            ASSERT_NE (client, nullptr);
            EXPECT_EQ (client->getTooltip (), c.tooltip);
        }
    }
    // The loop skips empty names, so this one needs its own check.
    EXPECT_TRUE (area.clipButton->getName ().isEmpty ());
}

TEST (KeyAssignmentArea, BeforeConnectionTheFooterShowsTheVersionAndTheVivaroButtonIsDisabled)
{
    KeyAssignmentArea area;
    EXPECT_EQ (area.infoLabel->getText (), "v3.7.0-x64 | developed by tarvon");
    EXPECT_EQ (area.vivaroButton.currentIndex, 0);
    // Asserted because the next lines index the states. Their order matters too: currentIndex 0
    // means disabled only as long as DisableState comes first.
    ASSERT_EQ (area.vivaroButton.states.size (), 3);
    EXPECT_NE (dynamic_cast<KeyAssignmentArea::DisableState*> (area.vivaroButton.states[0]), nullptr);
    EXPECT_NE (dynamic_cast<KeyAssignmentArea::EnabledState*> (area.vivaroButton.states[1]), nullptr);
    EXPECT_NE (dynamic_cast<KeyAssignmentArea::OnState*> (area.vivaroButton.states[2]), nullptr);
}

TEST (KeyAssignmentArea, IconButtonsKeepTheirMarginsInAThirtyPixelSection)
{
    KeyAssignmentArea area;
    area.setSize (1344, 158); // TOP: round(0.190421 × 158) = 30
    // The margins below are worked out from a height of 30, so the test stops here if the band
    // fractions change.
    ASSERT_EQ (boundsOf (area, "*/TOP").getHeight (), 30);
    // Only the first entry spells out std::pair; the other braces take their type from it.
    for (auto [path, button] : {std::pair{"*/PLAY/CONTENT", area.playButton},
                                {"*/UNDO/CONTENT", area.undoButton},
                                {"*/REDO/CONTENT", area.redoButton}})
    {
        SCOPED_TRACE (path);
        auto* section = area.layoutRoot.getContentRoot ()->findSection (path);
        ASSERT_NE (section, nullptr);
        EXPECT_EQ (section->componentInsets, juce::BorderSize<int> (6)); // trunc(0.23 × 30), 0.2 × 30
        // The button lies inside its section by the insets on each side. PLAY's CONTENT is 55 by
        // 30 at this size, which leaves the button 43 by 18.
        EXPECT_EQ (button->getBounds (), section->bounds.reduced (6));
    }
}

TEST (KeyAssignmentArea, ComboBoxesShowNoChoicesWithALeadingBlankInUpperCaseStyle)
{
    KeyAssignmentArea area;
    for (auto* box : {area.snapCombo, area.outputBusCombo})
    {
        SCOPED_TRACE (box->getName ());
        EXPECT_EQ (box->getTextWhenNoChoicesAvailable (), " (no choices)");
        EXPECT_TRUE (box->getTextWhenNothingSelected ().isEmpty ());
        EXPECT_FALSE (box->isTextEditable ());
        EXPECT_EQ (box->getJustificationType ().getFlags (), juce::Justification::centredRight);
        // JUCE looks for a look-and-feel on the component first and then on its parents, so this
        // passes whether the style is set on the box or inherited.
        EXPECT_NE (dynamic_cast<ComboBoxStyle*> (&box->getLookAndFeel ()), nullptr);
    }
}
