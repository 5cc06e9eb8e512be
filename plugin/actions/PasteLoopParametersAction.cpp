/*
 * Restores the copied settings into the target loop, then puts back the loop's own file name. The
 * mixer flags and the tempo listeners are updated last, since both follow from the restored
 * values.
 */
#include "plugin/actions/PasteLoopParametersAction.h"

#include "controllable/toolbox/XmlStateSerializer.h"

PasteLoopParametersAction::PasteLoopParametersAction (SonivoEngine* engineToEdit,
                                                      int targetLoopIndex,
                                                      SharedXmlDocument::Ptr copied)
    : AbstractLoopAction (engineToEdit, targetLoopIndex), copiedParameters (std::move (copied))
{
}

bool PasteLoopParametersAction::performAction ()
{
    auto* loop = getLoop ();
    auto* controllable = loop->getControllable ();
    auto* fileName = controllable->findParameter ("fileName");
    // Read before the restore, which can overwrite it with the file name of the copied key.
    const auto keep = fileName != nullptr ? fileName->getValue ()->toString () : juce::String ();

    if (copiedParameters != nullptr)
        tvnControllableToolbox::restoreControllableFromXml (controllable,
                                                            copiedParameters->getElement ());
    if (fileName != nullptr)
        fileName->getValue ()->setFromString (keep);
    // Only this key's bits are adopted; the other keys are not named in the list.
    if (auto* mixer = engine->getLoopMixer ())
        mixer->adoptLoopFlags ({loopIndex});

    notifyMasterTempoListeners (*engine);
    return true;
}
