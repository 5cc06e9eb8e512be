#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvon
{
/** A plain component that fills itself with one colour, kept under colourId so that a look
    and feel or the owner can change it. Used as a solid or translucent section background.
    Threads: message thread only. */
class ColoredBox : public juce::Component
{
public:
    static constexpr int colourId = 0x9000100;

    explicit ColoredBox (juce::Colour colour);
    void paint (juce::Graphics& g) override;
};
} // namespace tarvon
