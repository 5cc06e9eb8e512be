#include "plugin/actions/LoadUsersampleDbAction.h"

#include "plugin/actions/LoadUserbankAction.h"

LoadUsersampleDbAction::LoadUsersampleDbAction (SonivoEngine* engineToEdit, int targetLoopIndex,
                                                std::unique_ptr<juce::XmlElement> state)
    : AbstractLoopAction (engineToEdit, targetLoopIndex), stateXml (std::move (state))
{
}

bool LoadUsersampleDbAction::performAction ()
{
    // As for a whole userbank: combined values follow the restored bases, and a loop saved
    // before loops kept pitch and formant slices takes neutral ones.
    if (stateXml != nullptr)
        loadSavedEngineState (*engine, *stateXml);
    notifyMasterTempoListeners (*engine);
    setLoopBool (getLoop ()->getControllable (), "adjusting", true);
    if (auto* mixer = engine->getLoopMixer ())
        mixer->adoptLoopFlags ({loopIndex});
    return true;
}
