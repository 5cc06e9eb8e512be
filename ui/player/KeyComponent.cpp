#include "ui/player/KeyComponent.h"

KeyComponent::KeyComponent (int index, SonivoPlayerInstance& playerInstance,
                            LoopsViewComponent& view, bool isWhite)
    : BaseLoopComponent (index, playerInstance, view), white (isWhite)
{
}
