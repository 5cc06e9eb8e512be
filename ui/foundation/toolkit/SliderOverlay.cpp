/*
 * Drives a hidden slider with the mouse events of a label. A press places the slider and starts a
 * timer; when the timer fires, the slider is shown and receives the stored press, and later drags
 * and the release are forwarded to it. The slider's visible flag is the only record of whether the
 * popup is up, so drag and release test it first.
 */
#include "ui/foundation/toolkit/SliderOverlay.h"

#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

SliderOverlay::SliderOverlay (juce::Label* labelToFollow, juce::Slider* sliderToOwn,
                              juce::Justification placement, juce::Point<int> popupOffset)
    : label (labelToFollow), slider (sliderToOwn), savedTextColour (0), justification (placement),
      offset (popupOffset)
{
}

SliderOverlay::~SliderOverlay ()
{
    stopTimer ();
    pressEvent.reset ();
    slider.reset ();
}

SliderOverlay* SliderOverlay::attachTo (juce::Label& label, juce::Slider* slider,
                                        juce::Justification justification, juce::Point<int> offset)
{
    auto* overlay = new SliderOverlay (&label, slider, justification, offset);
    // The listener also hears the label's children, so events may come from a child component.
    label.addMouseListener (overlay, true);
    tarvon::ComponentOwnedObjectDeleteHelper<SliderOverlay>::attach (label, overlay, false);
    return overlay;
}

void SliderOverlay::mouseDown (const juce::MouseEvent& event)
{
    if (label->isBeingEdited ())
        return;
    startTimer (200);

    // The slider becomes a desktop window, so its position is worked out in screen coordinates. A
    // pressed component of 40 x 20 at (100, 50), centred both ways with no offset, gives a 60 x 40
    // popup at (90, 40).
    const auto area = event.eventComponent->getScreenBounds ();
    const int w = area.getWidth (), h = area.getHeight ();
    const int popupWidth = (int)(1.5f * (float)w);
    int x = area.getX (), y = area.getY ();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x += (w - popupWidth) / 2;
    else if (justification.testFlags (juce::Justification::right))
        x += w - popupWidth;
    if (justification.testFlags (juce::Justification::verticallyCentred))
        y += (h - w) / 2;
    else if (justification.testFlags (juce::Justification::bottom))
        y += h - w;
    slider->setBounds (x + offset.x, y + offset.y, popupWidth, w);

    // Must follow setBounds, because the conversion uses the slider's position. The event is kept
    // for timerCallback.
    pressEvent = std::make_unique<juce::MouseEvent> (event.getEventRelativeTo (slider.get ()));
}

void SliderOverlay::timerCallback ()
{
    label->hideEditor (true);
    // The timer repeats by itself, so it is stopped to show the slider once per press.
    stopTimer ();
    // Saved before the next line overwrites it; mouseUp restores it.
    savedTextColour = label->findColour (juce::Label::textColourId);
    label->setColour (juce::Label::textColourId,
                      label->findColour (juce::Label::backgroundColourId));
    if (pressEvent != nullptr)
        slider->mouseDown (*pressEvent);
    slider->addToDesktop (juce::ComponentPeer::windowIsTemporary |
                              juce::ComponentPeer::windowIsSemiTransparent,
                          nullptr);
    slider->setAlwaysOnTop (true);
    slider->setVisible (true);
}

void SliderOverlay::mouseDrag (const juce::MouseEvent& event)
{
    if (slider->isVisible ())
        slider->mouseDrag (event.getEventRelativeTo (slider.get ()));
}

void SliderOverlay::mouseUp (const juce::MouseEvent& event)
{
    // A release within 200 ms cancels the popup here and then returns, as the slider never became
    // visible.
    stopTimer ();
    if (!slider->isVisible ())
        return;
    slider->mouseUp (event.getEventRelativeTo (slider.get ()));
    slider->removeFromDesktop ();
    // Off the desktop it is hidden again, so the next press starts from idle.
    slider->setVisible (false);
    label->setColour (juce::Label::textColourId, savedTextColour);
}
