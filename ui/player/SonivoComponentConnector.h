#pragma once

#include "controllable/toolbox/ControllableComponentConnector.h"

class SonivoPlayerInstance;
class LoopsViewComponent;
class KeyAssignmentArea;
class BrowserScreen;

/** Binds the player's views to the engine once the plug-in has built them. The base walks a
    component tree and binds every widget whose name is a parameter path; this connector first
    recognises the player's own views by class and wires them by hand: it creates the keys,
    pads and solo/mute buttons of the loops view (one of each per engine loop), binds the key
    assignment area's widgets and the Wavelens screen to the engine, connects the library
    browser screen with its list area (the screen binds its own bars, so nothing inside it is
    bound generically) and points the top bar's small browser at the edited loop's sample and
    at the browser's columns.

    Lifecycle: one per plug-in instance, held by the processor from its construction to its
    destruction; released (undoing every recorded binding) before the main component is
    deleted. The player instance outlives it.
    Threads: message thread only. */
class SonivoComponentConnector : public tvnControllableToolbox::ControllableComponentConnector
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoComponentConnector>;

    /** A component property: set on a parent that binds its parameter-named widgets itself,
        so that the tree walk leaves them alone. */
    static constexpr const char* bindsOwnWidgetsProperty = "bindsOwnWidgets";

    explicit SonivoComponentConnector (SonivoPlayerInstance* player);
    ~SonivoComponentConnector () override = default;

    /** Wires the component when its class is one of the player's views and answers true;
        answers false for null and for every other class. */
    bool connectCustomComponent (Controllable* root, juce::Component* component,
                                 const juce::String& prefix, Parameter* parameter) override;

    /** A loop index names a white piano key unless its pitch class is 1, 3, 6, 8 or 10. */
    static bool isWhiteKey (int loopIndex) noexcept;

private:
    void connectLoopsView (LoopsViewComponent& view);
    void connectKeyAssignmentArea (KeyAssignmentArea& area);
    /** "jobQueueProgress" of the engine's sample-preparation thread. */
    Parameter* findJobQueueProgress () const;
    void connectBrowserScreen (BrowserScreen& screen);

    SonivoPlayerInstance* player;
};
