/*
 * Implements PlayerViewServices for tests with two separate controllables: one receives the view's
 * own parameters, the other holds the settings that are looked up by name. The constructor sets
 * defaults on the setting handles and then registers their definitions, so a view can query
 * settings as soon as the object exists. Undo and command managers are plain members and live as
 * long as this object.
 */
#pragma once

#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"
#include "ui/player/PlayerViewServices.h"

/** The main view's services over plain framework parameters with the engine's and the
    settings' real names: an engine root controllable, the settings that the main view
    and the key assignment area listen to, with the managers of an instance. */
struct TestPlayerServices : public PlayerViewServices
{
    TestPlayerServices ()
    {
        /* The in-class initialisers have already created the settings controllable and the handles
           when this body runs. Four settings get an explicit default here; realtimeStretching is
           registered with the one its handle gives it. */
        guiWidthOnStartup.defaultValue.set (672);
        tooltipDelayMs.defaultValue.set (700);
        enableTooltips.defaultValue.set (true);
        preferredView.defaultValue.set (1);
        for (auto* def : {guiWidthOnStartup.def, tooltipDelayMs.def, enableTooltips.def,
                          preferredView.def, realtimeStretching.def})
            settings->addParameter (def, false);
    }

    /* Returns a reference without adding to the reference count, so callers must not use it after
       this object has released root. */
    tvnControllableAPI::Controllable& getControllable () override { return *root; }

    void addViewParameter (tvnControllableAPI::ParameterDef* parameter, bool transient) override
    {
        root->addParameter (parameter, transient);
    }

    /* Searches the settings only; parameters added through addViewParameter go to root and are not
       looked up here. */
    tvnControllableAPI::Parameter* findSetting (const juce::String& name) override
    {
        return settings->findParameter (name);
    }

    juce::UndoManager& getUndoManager () override { return undoManager; }
    juce::ApplicationCommandManager& getCommandManager () override { return commandManager; }

    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> root{
        new tvnControllableLib::BasicControllable ()};
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> settings{
        new tvnControllableLib::BasicControllable ()};
    tvnControllableHandle::IntParamDefHandle guiWidthOnStartup{"guiWidthOnStartup"};
    tvnControllableHandle::IntParamDefHandle tooltipDelayMs{"tooltipDelayMs"};
    tvnControllableHandle::BoolParamDefHandle enableTooltips{"m_bEnableTooltips"};
    tvnControllableHandle::IntParamDefHandle preferredView{"preferredView"};
    tvnControllableHandle::BoolParamDefHandle realtimeStretching{"enableMasterRealtimeStretching"};
    juce::UndoManager undoManager;
    juce::ApplicationCommandManager commandManager;
};
