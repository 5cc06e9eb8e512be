#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Turns a label into the handle of a slider that is not otherwise on screen: a press held on
    the label for 200 ms shows the slider as a small temporary window over the label, hands it
    the press, lets it follow the drag and takes it away on release. While it is shown the
    label's text takes the label's background colour.

    A mouse listener and a timer, not a component. Lifecycle: the maker registers it as a mouse
    listener of the label (children included) and ties it to the label with a
    ComponentOwnedObjectDeleteHelper without asynchronous deletion (attachTo does both), so it
    and its slider go while the label is being deleted. Message thread only. */
class SliderOverlay : public juce::MouseListener, public juce::Timer
{
public:
    /** Takes ownership of the slider. */
    SliderOverlay (juce::Label* label, juce::Slider* slider, juce::Justification justification,
                   juce::Point<int> offset);
    ~SliderOverlay () override;

    /** Makes an overlay, registers it on the label and ties it to the label's lifetime. */
    static SliderOverlay* attachTo (juce::Label& label, juce::Slider* slider,
                                    juce::Justification justification, juce::Point<int> offset);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback () override;

    juce::Label* label;
    std::unique_ptr<juce::Slider> slider;
    std::unique_ptr<juce::MouseEvent> pressEvent;
    juce::Colour savedTextColour;
    juce::Justification justification;
    juce::Point<int> offset;
};
