/*
 * Forwards the view's requests to the engine's dispatcher and the settings singleton, holding
 * references but no state of its own.
 */
#include "ui/player/EngineViewServices.h"

#include "engine/core/SonivoEngine.h"
#include "engine/settings/SonivoSettings.h"

EngineViewServices::EngineViewServices (SonivoEngine& engineToUse, juce::UndoManager& undo,
                                        juce::ApplicationCommandManager& commands)
    : engine (engineToUse), undoManager (undo), commandManager (commands)
{
}

tvnControllableAPI::Controllable& EngineViewServices::getControllable ()
{
    // Dereferenced unchecked, so the engine must have its dispatcher before a view asks.
    return *engine.getDispatcher ();
}

void EngineViewServices::addViewParameter (tvnControllableAPI::ParameterDef* parameter,
                                           bool transient)
{
    engine.getDispatcher ()->addParameter (parameter, transient);
}

tvnControllableAPI::Parameter* EngineViewServices::findSetting (const juce::String& name)
{
    auto* settings = SonivoSettings::getInstance ();
    // Without a settings object the result is null, so callers check before they listen or read.
    return settings == nullptr ? nullptr : settings->findParameter (name);
}
