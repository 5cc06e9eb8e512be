#pragma once

#include "plugin/actions/AbstractLoopAction.h"

#include <memory>

/** Loads one loop of a stored userbank into a key: restores the given "state" XML (built by the
    drop code from the userbank's stored XML, paths under the prefix "engine") into the
    engine, then marks the key "adjusting" so that its sample is prepared again. The mixer's
    bits follow the key's restored mute and solo flags.
    Threads and lifecycle: see AbstractLoopAction; owns its XML. */
class LoadUsersampleDbAction : public AbstractLoopAction
{
public:
    LoadUsersampleDbAction (SonivoEngine* engine, int targetLoopIndex,
                            std::unique_ptr<juce::XmlElement> stateXml);

    bool performAction () override;

private:
    std::unique_ptr<juce::XmlElement> stateXml;
};
