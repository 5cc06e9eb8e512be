#include "engine/core/SonivoLoop.h"

#include "controllable/lib/ForwardToFirstStrategy.h"

SonivoLoop::SonivoLoop (int memoryFrames)
    : MemorizingAudioChain (new tvnControllableLib::ForwardToFirstStrategy (), memoryFrames)
{
    trigger.defaultValue.set (false);
    gainFine.minimum.set (0.0);
    gainFine.maximum.set (1.0);
    gainFine.defaultValue.set (1.0);
    controllable->addParameter (trigger.def, true); // a saved state never starts loops
    controllable->addParameter (gainFine.def, false);
    velocityWriter.attach (gainFine.def->getValue ());
    trigger.def->addListener (&triggerFollower, true);
}

SonivoLoop::~SonivoLoop ()
{
    trigger.def->removeListener (&triggerFollower, true);
}

void SonivoLoop::requestTrigger (bool on, float velocity) noexcept
{
    triggerRequestVelocity.store (velocity);
    triggerRequest.store (on);
}

void SonivoLoop::writeVelocity (float velocity)
{
    velocityWriter.set ((double)velocity);
}
