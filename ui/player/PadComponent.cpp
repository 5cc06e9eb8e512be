#include "ui/player/PadComponent.h"

#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"
#include "plugin/SonivoPlayerInstance.h"

PadComponent::PadComponent (int index, SonivoPlayerInstance& playerInstance, LoopsViewComponent& view)
    : BaseLoopComponent (index, playerInstance, view),
      engine (*playerInstance.engine),
      padLoop (*loop)
{
    setTooltip ({});
    setOpaque (false);
    auto* own = padLoop.getControllable ();
    reverseSnapTimes = own->findParameter ("reverse.snapTimes");
    if (reverseSnapTimes != nullptr)
        reverseSnapTimes->addListener (this, false);
    reverseSlices = own->findParameter ("reverse.slices");
}

PadComponent::~PadComponent ()
{
    if (reverseSnapTimes != nullptr)
        reverseSnapTimes->removeListener (this, false);
}

void PadComponent::updateState ()
{
    // The pad's cached values depend on the loop's state: drop them so the next paint
    // recomputes them.
    valueCache.removeAllProperties (nullptr);
    BaseLoopComponent::updateState ();
}
