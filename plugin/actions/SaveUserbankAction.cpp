#include "plugin/actions/SaveUserbankAction.h"

#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/samples/SonivoSampleManager.h"

SaveUserbankAction::SaveUserbankAction (SonivoEngine* engineToSave, const juce::File& target)
    : engine (engineToSave), file (target)
{
}

bool SaveUserbankAction::perform ()
{
    tvnControllableToolbox::XmlStateSerializer::Ptr serializer (
        new tvnControllableToolbox::XmlStateSerializer ());
    serializer->addControllable (engine->getControllable (), "engine");
    const int result = serializer->saveToFile (file);
    if (auto* samples = engine->getSampleManager ())
        samples->saveAllToDiskCache ();
    return result == 0;
}
