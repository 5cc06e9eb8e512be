#include "plugin/actions/LoadUsersampleDbAction.h"

#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/core/LoopCombinationsAfterRestore.h"
#include "plugin/actions/LoadUserbankAction.h"

LoadUsersampleDbAction::LoadUsersampleDbAction (SonivoEngine* engineToEdit, int targetLoopIndex,
                                                std::unique_ptr<juce::XmlElement> state)
    : AbstractLoopAction (engineToEdit, targetLoopIndex), stateXml (std::move (state))
{
}

bool LoadUsersampleDbAction::performAction ()
{
    if (stateXml != nullptr)
    {
        tvnControllableToolbox::XmlStateSerializer::Ptr serializer (
            new tvnControllableToolbox::XmlStateSerializer ());
        serializer->addControllable (engine->getControllable (), "engine");
        // As for a whole userbank: combined values follow the restored bases, and a loop saved
        // before loops kept pitch and formant slices takes neutral ones.
        const LoopCombinationsAfterRestore combinations (*engine);
        serializer->loadFromXml (*stateXml);
        neutraliseSlicesMissingFrom (*engine, *stateXml);
    }
    notifyMasterTempoListeners (*engine);
    setLoopBool (getLoop ()->getControllable (), "adjusting", true);
    if (auto* mixer = engine->getLoopMixer ())
        mixer->adoptLoopFlags ({loopIndex});
    return true;
}
