#pragma once

#include "plugin/actions/AbstractLoopAction.h"
#include "plugin/actions/SharedXmlDocument.h"

/** Pastes copied key settings onto a loop but keeps the loop's own sample ("fileName"); the
    mixer's bits follow the pasted mute and solo flags. Built by the loops view's
    "Paste Settings" for each selected key, all sharing one SharedXmlDocument.
    Threads and lifecycle: see AbstractLoopAction. */
class PasteLoopParametersAction : public AbstractLoopAction
{
public:
    PasteLoopParametersAction (SonivoEngine* engine, int targetLoopIndex,
                               SharedXmlDocument::Ptr copiedParameters);

    bool performAction () override;

private:
    SharedXmlDocument::Ptr copiedParameters;
};
