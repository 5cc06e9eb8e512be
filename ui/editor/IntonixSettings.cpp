/*
 * Builds five slider rows from a table and sizes them in proportion to the panel. The constructor
 * makes one section per table entry, and resized finds the same sections again by path to set
 * spacing, label heights and slider width. The section names in the markup and the paths used in
 * resized must therefore change together.
 */
#include "ui/editor/IntonixSettings.h"

#include "ui/editor/ContinuousIncrementalSlider.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/layout/LayoutTypes.h"

namespace IntonixComponents
{
namespace
{
juce::Label* makeSettingsLabel (const juce::String& text, juce::Colour colour)
{
    auto* label = new juce::Label ({}, text);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, colour);
    label->setBorderSize (juce::BorderSize<int> (0));
    return label;
}

// Keeps computed sizes within the range from 0 to the layout's upper limit.
int clampedSize (int size)
{
    return juce::jlimit (0, tarvon::Layout::unlimited, size);
}

void setFixedHeightOnly (tarvon::Layout::Section* section, int height)
{
    // A path that finds no section is passed over, so callers can hand in the lookup result
    // directly.
    if (section == nullptr)
        return;
    section->setFixedHeight (clampedSize (height));
    // Clears the relative limits and the sizing by children, leaving the fixed height as the one
    // set here.
    section->minRelativeHeight = section->maxRelativeHeight = -1.0f;
    section->widthFromChildren = section->heightFromChildren = false;
}
} // namespace

Settings::Settings () : layout (std::make_unique<tarvon::Layout::LayoutRoot> (this))
{
    rows.add ({ "Sensitivity", "SENSITIVITY", "editLoop.intonix.sensitivityFactor" });
    rows.add ({ "Transients", "TRANSIENTS", "editLoop.intonix.transientFactor" });
    rows.add ({ "Smoothing", "SMOOTHING", "editLoop.intonix.smoothingFactor" });
    rows.add ({ "PitchCorrect", "PITCH CORRECT", "editLoop.intonix.pitchCorrectFactor" });
    rows.add ({ "DryWet", "DRY/WET", "editLoop.intonix.dryWetFactor" });

    auto* content = layout->getContentRoot ();
    for (const auto& row : rows)
    {
        auto* section = content->addChildSection (row.name);
        section->applyMarkup ("Label, Value arrange=horizontal { Slider, Label }", {});
        // The true hands the new component over to its section, so no pointer to it is kept here.
        section->getSection ("Label")->attachComponent (makeSettingsLabel (row.caption, juce::Colour (0xffbfbbb0)), true);
        auto* slider = new ContinuousIncrementalSlider ();
        slider->setCentred (false);
        section->getSection ("Value/Slider")->attachComponent (slider, true);
        section->getSection ("Value/Label")->attachComponent (makeSettingsLabel ({}, juce::Colours::white), true);
    }
}

Settings::~Settings ()
{
    rows.clear ();
    // Detaches the layout from this component and destroys it while the component is still whole,
    // not later during member destruction.
    layout->setHostComponent (nullptr);
    layout.reset ();
}

void Settings::resized ()
{
    const int w = getWidth ();
    const int h = getHeight ();
    const int spacing = clampedSize ((int)(0.05 * h));
    // Halving before rounding makes the height odd: a 300 px panel gives 2 * 10 + 1 = 21, with a
    // spacing of 15.
    const int labelHeight = 2 * (int)(0.035 * h) + 1;

    // The arranger is replaced on each resize because its spacing depends on the height.
    auto* content = layout->getContentRoot ();
    content->arranger = std::make_unique<tarvon::Layout::BasicArranger> (
        tarvon::Layout::BasicArranger::vertical, tarvon::Layout::BasicArranger::SpacerSize { spacing, spacing },
        tarvon::Layout::BasicArranger::inBetween);

    for (auto* row : content->children)
    {
        setFixedHeightOnly (row->getSection ("Label"), labelHeight);
        setFixedHeightOnly (row->getSection ("Value/Label"), labelHeight);
        if (auto* slider = row->getSection ("Value/Slider"))
        {
            slider->setFixedWidth (clampedSize ((int)(0.87 * w)));
            slider->minRelativeWidth = slider->maxRelativeWidth = -1.0f;
            // With the width fixed above, the remaining size is taken from the slider's children.
            slider->widthFromChildren = slider->heightFromChildren = true;
        }
    }
}
} // namespace IntonixComponents
