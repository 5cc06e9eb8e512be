/*
 * Writes the engine's state to a userbank file and queues the pooled samples for the disk cache.
 * Work files left by interrupted saves are removed and logged, either for one target just before
 * it is saved or for a whole folder.
 */
#include "plugin/actions/SaveUserbankAction.h"

#include "controllable/toolbox/CategoryLogger.h"
#include "controllable/toolbox/SaveLeftovers.h"
#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/samples/SonivoSampleManager.h"

namespace
{
using tvnControllableToolbox::XmlStateSerializer;

void logRemoved (const juce::Array<juce::File>& files)
{
    static const CategoryLogger logger ("SaveUserbankAction");
    for (const auto& file : files)
        logger.log (CategoryLogger::info, "Removed the work file of an interrupted userbank save " +
                                              file.getFullPathName ().quoted ());
}
} // namespace

SaveUserbankAction::SaveUserbankAction (SonivoEngine* engineToSave, const juce::File& target)
    : engine (engineToSave), file (target)
{
}

bool SaveUserbankAction::perform ()
{
    XmlStateSerializer::Ptr serializer (new XmlStateSerializer ());
    serializer->addControllable (engine->getControllable (), "engine");
    // Runs before saveToFile, so that it deals only with files from earlier saves and not with the
    // one this save is about to write.
    logRemoved (SaveLeftovers::removeFor (file, XmlStateSerializer::rootTag));
    const int result = serializer->saveToFile (file);
    if (auto* samples = engine->getSampleManager ())
        samples->saveAllToDiskCache ();
    // The result is that of the file alone; the disk cache has no part in it.
    return result == 0;
}

void SaveUserbankAction::removeLeftoversIn (const juce::File& folder)
{
    logRemoved (SaveLeftovers::removeWorkFilesIn (folder, ".xml", XmlStateSerializer::rootTag));
}
