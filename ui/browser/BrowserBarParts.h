#pragma once

#include "ui/browser/ComboBoxStyle.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/toolkit/LayoutRoot.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the browser's prelisten and sync bars build alike: their two-part layout (a left
    section of controls, a right filler), upper-case selectors and the label of their first
    section. Message thread only. */
namespace browserBar
{
/** The bar's root: the left section, two 1 px spacers and the right section. */
inline const char* const rootMarkup =
    "LeftSection relativeHeight=1 arrange=horizontal childSpacerSize=2 "
    "childSpacerPlacement=inBetween, Spacer_1 width=1, Spacer_2 width=1, RightSection";

/** The left section's sections, one a line, indented as the bars write them. */
template <size_t N> juce::String leftMarkup (const char* const (&lines)[N])
{
    juce::String text;
    for (auto* line : lines)
        text << "\n" << juce::String::repeatedString (" ", 46) << line;
    return text + " ";
}

/** Arranges the root horizontally and applies the root and the left section's markup. */
inline void applyMarkup (tarvon::Layout::LayoutRoot& layout, const juce::String& left)
{
    using tarvon::Layout::BasicArranger;
    auto* root = layout.getContentRoot ();
    root->arranger = std::make_unique<BasicArranger> (BasicArranger::horizontal,
                                                      BasicArranger::SpacerSize{}, 0);
    root->applyMarkup (rootMarkup, {});
    if (auto* leftSection = root->findSection ("*/LeftSection"))
        leftSection->applyMarkup (left.toRawUTF8 (), {});
}

/** Gives the component to the section, or deletes it when the section is missing. */
inline void attachOrDelete (tarvon::Layout::Section* section, juce::Component* component)
{
    if (section != nullptr)
        section->attachComponent (component, true);
    else
        delete component;
}

/** A selector whose items show in upper case, in the bar's text colour. */
inline juce::ComboBox* makeSelector (const juce::String& tooltip, juce::Colour text)
{
    auto* box = new juce::ComboBox (juce::String ());
    box->setTooltip (tooltip);
    ComboBoxStyle::createComboBox (*box, text, {}, new ComboBoxStyle::ToUpperCaseModifier ());
    return box;
}

/** The 12 pt label naming the bar's first section. */
inline juce::Label* makeLabel (const juce::String& text, juce::Colour colour)
{
    auto* label = new juce::Label (text, text);
    label->setBorderSize (juce::BorderSize<int> (0));
    label->setFont (getMonoFont (12.0f));
    label->setColour (juce::Label::textColourId, colour);
    return label;
}
} // namespace browserBar
