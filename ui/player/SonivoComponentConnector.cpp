#include "ui/player/SonivoComponentConnector.h"

#include "engine/core/SonivoEngine.h"
#include "engine/settings/SonivoSettings.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/PadComponent.h"
#include "ui/player/PendingViews.h"
#include "ui/player/SoloMuteComponent.h"

SonivoComponentConnector::SonivoComponentConnector (SonivoPlayerInstance* playerInstance)
    : player (playerInstance)
{
}

bool SonivoComponentConnector::isWhiteKey (int loopIndex) noexcept
{
    switch (loopIndex % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return false;
        default: return true;
    }
}

bool SonivoComponentConnector::connectCustomComponent (Controllable*, juce::Component* component,
                                                       const juce::String&, Parameter*)
{
    if (component == nullptr || player == nullptr)
        return false;
    if (auto* view = dynamic_cast<LoopsViewComponent*> (component))
    {
        connectLoopsView (*view);
        return true;
    }
    if (auto* area = dynamic_cast<KeyAssignmentArea*> (component))
    {
        connectKeyAssignmentArea (*area);
        return true;
    }
    if (auto* screen = dynamic_cast<WavelensScreen*> (component))
    {
        // Reached by the walk over the main component and again by the walk over the screen:
        // the second visit finds it wired and changes nothing.
        if (screen->engine == nullptr)
            screen->engine = player->engine.get ();
        return true;
    }
    return false;
}

void SonivoComponentConnector::connectLoopsView (LoopsViewComponent& view)
{
    auto& engine = *player->engine;
    view.connect (*player);

    for (int i = 0; i < engine.getNumLoops (); ++i)
    {
        const bool white = isWhiteKey (i);
        auto* key = new KeyComponent (i, *player, view, white);
        key->whiteKey = white;
        auto* soloMute = new SoloMuteComponent (i, engine);
        auto* pad = new PadComponent (i, *player, view);
        // The view adds all three hidden, the white keys behind every other child.
        view.addLoopComponents (key, soloMute, pad);
        key->setVisible (true);
    }
    view.setViewMode (0);
    view.resized ();
}

void SonivoComponentConnector::connectKeyAssignmentArea (KeyAssignmentArea& area)
{
    auto* root = player->engine->getControllable ();
    if (area.outputBusCombo != nullptr)
        connectComponent (root->findParameter ("editLoop.outputBus"), area.outputBusCombo, -1);
    if (auto* gain = root->findParameter ("master.gainDb"))
    {
        connectComponent (gain, area.gainLabel, -1);
        connectComponent (gain, area.gainSlider, -1);
    }
    connectComponent (root->findParameter ("triggerSwitch"), area.linkButton, -1);
    if (auto* settings = SonivoSettings::getInstance ())
        connectComponent (settings->showPadView.def, area.padKeySwitch, -1);
}
