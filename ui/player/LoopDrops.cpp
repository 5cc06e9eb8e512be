#include "ui/player/LoopDrops.h"

#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"
#include "ui/player/BaseLoopComponent.h"

namespace LoopDrops
{
int getSliceCount (SonivoEngine& engine, int loopIndex)
{
    auto* loop = engine.getLoop (loopIndex);
    if (loop == nullptr)
        return 0;
    auto* snapTimes = loop->getControllable ()->findParameter ("loopSnapTimes");
    if (snapTimes == nullptr || snapTimes->getValueList () == nullptr)
        return 0;
    return juce::jmax (0, snapTimes->getValueList ()->size () - 1);
}

void dropOnLoop (BaseLoopComponent& target, const juce::DragAndDropTarget::SourceDetails& details)
{
    target.itemDragExit (details);
}
} // namespace LoopDrops
