#pragma once

#include "tests/support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Real top-level windows and mouse and key input delivered through their peers, for tests
// that run under the virtual X server.
namespace windowTest
{
/** A plain top-level window at the given screen bounds; deletes its children with it. */
struct Window : public juce::Component
{
    explicit Window (juce::Rectangle<int> screenBounds)
    {
        setBounds (screenBounds);
        setOpaque (true);
        addToDesktop (0);
        setVisible (true);
    }
    ~Window () override { deleteAllChildren (); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** A command target that offers one command and records each time it is performed. */
struct RecordingCommandTarget : public juce::ApplicationCommandTarget
{
    RecordingCommandTarget (juce::CommandID id, const juce::String& name) : command (id), commandName (name) {}

    juce::ApplicationCommandTarget* getNextCommandTarget () override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (command); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo (commandName, {}, {}, 0);
        info.commandID = id;
    }
    bool perform (const InvocationInfo& info) override
    {
        performed.add (info.commandID);
        return true;
    }

    const juce::CommandID command;
    const juce::String commandName;
    juce::Array<juce::CommandID> performed;
};

enum class Mouse
{
    move,
    down,
    up
};

/** Sends one mouse event at a point of the component through its window's peer, with the
    real pointer moved there first (the framework asks the X server where the pointer is when
    it decides whether the mouse is over a component). */
inline void sendMouse (
    juce::Component& target, juce::Point<int> local, Mouse what,
    juce::MouseInputSource::InputSourceType type = juce::MouseInputSource::InputSourceType::mouse)
{
    auto* peer = target.getPeer ();
    if (peer == nullptr)
        return;
    const auto position = peer->getComponent ().getLocalPoint (&target, local).toFloat ();
    const auto mods = what == Mouse::down
                          ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                          : juce::ModifierKeys ();
    juce::Desktop::setMousePosition (target.localPointToGlobal (local));
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (type, position, mods, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis ());
}

/** A press and release in the middle of the component (each event moves the real pointer
    there first). */
inline void click (juce::Component& target)
{
    const auto centre = target.getLocalBounds ().getCentre ();
    sendMouse (target, centre, Mouse::move);
    sendMouse (target, centre, Mouse::down);
    sendMouse (target, centre, Mouse::up);
}

/** Delivers a key to the window of the component as its peer does. */
inline bool pressKey (juce::Component& target, const juce::KeyPress& key)
{
    auto* peer = target.getPeer ();
    return peer != nullptr && peer->handleKeyPress (key);
}

/** The result a modal loop ends with when its time-out strikes. */
constexpr int timedOutResult = -12345;

/** Runs the component's modal loop after posting the answer (run 50 ms later, inside the
    loop) and a time-out that ends the loop with timedOutResult, so no test can hang. */
inline int runModalLoopAnswering (juce::Component& dialog, std::function<void ()> answer,
                                  int timeoutMs = 5000)
{
    auto timedOut = std::make_shared<bool> (false);
    juce::Component::SafePointer<juce::Component> safe (&dialog);
    juce::Timer::callAfterDelay (50, [answer] { answer (); });
    juce::Timer::callAfterDelay (timeoutMs,
                                 [safe, timedOut]
                                 {
                                     if (safe != nullptr && safe->isCurrentlyModal (false))
                                     {
                                         *timedOut = true;
                                         safe->exitModalState (timedOutResult);
                                     }
                                 });
    const int result = dialog.runModalLoop ();
    return *timedOut ? timedOutResult : result;
}
} // namespace windowTest
