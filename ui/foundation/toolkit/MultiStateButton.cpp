/*
 * Shows one of several states and moves between them, at once or after the current one has
 * finished its animation. A delayed change is stored by setState and carried out by timerCallback,
 * which also repaints the running animation. Listeners hear of a change only when the new state
 * has been entered.
 */
#include "ui/foundation/toolkit/MultiStateButton.h"

namespace tarvon
{
MultiStateButton::MultiStateButton ()
{
    setRepaintsOnMouseActivity (true);
}

void MultiStateButton::addState (State* state)
{
    states.add (state);
    repaint ();
}

void MultiStateButton::setState (int index, bool animate)
{
    if (index < 0 || index >= states.size () || index == currentIndex)
        return;

    auto* old = states[currentIndex];
    if (animate && old->getAnimationInterval () != 0)
    {
        // currentIndex stays as it is until timerCallback sees a progress of 1. Another animated
        // call before then only replaces the stored index.
        old->finishAnimation ();
        pendingTransition = true;
        pendingIndex = index;
        return;
    }

    auto* entered = states[index];
    // Updated before the two state callbacks, so code they call already sees the new index.
    currentIndex = index;
    old->stateLeft ();
    entered->stateEntered ();

    if (const int interval = entered->getAnimationInterval (); interval != 0)
        startTimer (interval);
    else
        stopTimer ();

    repaint ();
    listeners.call ([this] (Listener& l) { l.buttonStateChanged (this); });
}

void MultiStateButton::mouseUp (const juce::MouseEvent& event)
{
    lastMouseUpModifiers = event.mods;
    // A click during a delayed change neither cycles nor reaches the listeners, though its
    // modifiers are recorded.
    if (pendingTransition)
        return;
    // The remainder wraps round: with three states, index 2 leads to 0. With one state the index
    // is unchanged and setState returns early.
    if (cycleOnClick && !states.isEmpty ())
        setState ((currentIndex + 1) % states.size (), true);
    listeners.call ([this] (Listener& l) { l.buttonClicked (this); });
}

void MultiStateButton::paint (juce::Graphics& g)
{
    if (auto* state = states[currentIndex])
        state->paint (g, isMouseButtonDown (false), isMouseOver (false),
                      getLocalBounds ().toFloat ());
}

void MultiStateButton::timerCallback ()
{
    repaint ();
    auto* state = states[currentIndex];
    if (pendingTransition && state != nullptr && state->getAnimationProgress () == 1.0f)
    {
        // The request is copied and cleared before setState, whose listeners may ask for a new
        // change; passing false keeps it from waiting again.
        const int index = pendingIndex;
        pendingTransition = false;
        pendingIndex = 0;
        setState (index, false);
    }
}
} // namespace tarvon
