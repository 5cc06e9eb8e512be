#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvon
{
/** A button that shows one of several programmable states.

    Each State draws itself and may run an animation while current, driven by the button's
    timer at the state's interval. A change away from an animated state waits until that
    state reports its animation finished (progress exactly 1.0) on a timer tick; clicks are
    ignored meanwhile. The owner decides which state to show; listeners hear clicks and state
    changes.

    Lifecycle: states are added once and owned by the button; listeners are not owned.
    Threads: message thread only. */
class MultiStateButton : public juce::Component,
                         public juce::SettableTooltipClient,
                         public juce::Timer
{
public:
    class State
    {
    public:
        virtual ~State () = default;
        virtual void paint (juce::Graphics& g, bool isButtonDown, bool isMouseOver,
                            juce::Rectangle<float> bounds) = 0;
        /** Timer interval in milliseconds while this state is current; 0: static. */
        virtual int getAnimationInterval () = 0;
        /** Exactly 1.0 when the animation is finished. */
        virtual float getAnimationProgress () = 0;
        virtual void finishAnimation () = 0;
        virtual void stateEntered () = 0;
        virtual void stateLeft () = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void buttonClicked (MultiStateButton* button) = 0;
        virtual void buttonStateChanged (MultiStateButton*) {}
    };

    MultiStateButton ();

    /** Takes ownership; never changes the current state. */
    void addState (State* state);

    /** Outside callers pass animate true; only the timer completes a change with false. */
    void setState (int index, bool animate);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void timerCallback () override;

    int currentIndex = 0;
    bool cycleOnClick = false;
    juce::OwnedArray<State> states;
    juce::ListenerList<Listener> listeners;
    juce::ModifierKeys lastMouseUpModifiers;
    bool pendingTransition = false;
    int pendingIndex = 0;
};
} // namespace tarvon
