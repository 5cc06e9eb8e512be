#include "plugin/actions/LoadUsersampleDbAction.h"

#include "controllable/toolbox/XmlStateSerializer.h"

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
        serializer->loadFromXml (*stateXml);
    }
    notifyMasterTempoListeners (*engine);
    setLoopBool (getLoop ()->getControllable (), "adjusting", true);
    if (auto* mixer = engine->getLoopMixer ())
        mixer->adoptLoopFlags ({loopIndex});
    return true;
}
