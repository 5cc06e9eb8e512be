#pragma once

#include "ui/player/PlayerViewServices.h"

class SonivoEngine;

/** The main view's services over the real engine, the process-wide settings object and the
    undo and command managers of the player instance that owns all three.

    Lifecycle: built by the player instance after its engine and before the main view, and
    destroyed after the main view; the engine and the two managers outlive it. The settings
    object is looked up on every call, so a view that outlives one settings object (the last
    instance of a process gone, a new one built) sees the new one.
    Threads: message thread only. */
class EngineViewServices : public PlayerViewServices
{
public:
    EngineViewServices (SonivoEngine& engine, juce::UndoManager& undoManager,
                        juce::ApplicationCommandManager& commandManager);

    tvnControllableAPI::Controllable& getControllable () override;
    void addViewParameter (tvnControllableAPI::ParameterDef* parameter, bool transient) override;
    tvnControllableAPI::Parameter* findSetting (const juce::String& name) override;
    juce::UndoManager& getUndoManager () override { return undoManager; }
    juce::ApplicationCommandManager& getCommandManager () override { return commandManager; }

private:
    SonivoEngine& engine;
    juce::UndoManager& undoManager;
    juce::ApplicationCommandManager& commandManager;

    JUCE_DECLARE_NON_COPYABLE (EngineViewServices)
};
