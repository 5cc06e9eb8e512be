#pragma once

#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"
#include "ui/player/PlayerViewServices.h"

/** The main view's services over real framework parameters with the engine's and the
    settings' real names, until the engine object stands in for it: an engine root
    controllable and the four settings the main view listens to. */
struct TestPlayerServices : public PlayerViewServices
{
    TestPlayerServices ()
    {
        guiWidthOnStartup.defaultValue.set (672);
        tooltipDelayMs.defaultValue.set (700);
        enableTooltips.defaultValue.set (true);
        preferredView.defaultValue.set (1);
        for (auto* def : {guiWidthOnStartup.def, tooltipDelayMs.def, enableTooltips.def, preferredView.def})
            settings->addParameter (def, false);
    }

    tvnControllableLib::BasicControllable& getControllable () override { return *root; }

    tvnControllableAPI::Parameter* findSetting (const juce::String& name) override
    {
        return settings->findParameter (name);
    }

    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> root{
        new tvnControllableLib::BasicControllable ()};
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> settings{
        new tvnControllableLib::BasicControllable ()};
    tvnControllableHandle::IntParamDefHandle guiWidthOnStartup{"guiWidthOnStartup"};
    tvnControllableHandle::IntParamDefHandle tooltipDelayMs{"tooltipDelayMs"};
    tvnControllableHandle::BoolParamDefHandle enableTooltips{"m_bEnableTooltips"};
    tvnControllableHandle::IntParamDefHandle preferredView{"preferredView"};
};
