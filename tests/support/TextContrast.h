#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// How well the texts of a window stand out from what lies behind them, measured in what the
// window draws, as the WCAG contrast ratio (at least 4.5 : 1 is readable body text).
namespace sonivo::test
{
/** The contrast ratio of two colours taken as opaque: 1 for the same colour, 21 for black on
    white. */
float contrastRatio (juce::Colour a, juce::Colour b);

/** One text that a window shows. */
struct ShownText
{
    /** The component that shows it and its text, for a failure message. */
    juce::String description;
    /** The contrast against the colour that most of the text's area shows (what lies behind
        the text) of its least readable mark (a letter or word, a tick box), each mark counting
        with its strongest pixel; 1 when no ink shows at all. */
    float contrast = 1.0f;
    /** An icon rather than text (a drawable button's image): WCAG asks at least 3 : 1 of it. */
    bool graphic = false;
};

/** Every text that the window and its showing, enabled components show: labels, text and
    toggle buttons, text fields, the rows of list boxes, the upper half of a list box without
    rows (where the device selector writes that it has no MIDI inputs), menu items, and the
    header that a file chooser box paints itself (an alert window lays a label of its text over
    what it paints); and the icons of drawable buttons. A
    progress bar's text is not among them: the bar's own fill would stand in for it. Each is
    measured in a snapshot of the whole window drawn at twice its size, where strokes of text
    reach their full colour. Disabled components are left out: their texts are dimmed on
    purpose. Message thread. */
std::vector<ShownText> measureShownTexts (juce::Component& window);
} // namespace sonivo::test
