#pragma once

#include "controllable/api/Controllable.h"
#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterDef.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the main view needs of the engine, the process-wide settings and the player
    instance, and nothing more: the engine's root controllable (where the view registers its
    own view parameters and finds engine parameters by dotted path), the settings parameters
    by name, and the instance's undo history and command manager.

    EngineViewServices adapts the real engine, settings and instance; tests may implement it
    over plain framework parameters with the same names.
    Lifecycle: outlives every view built on it.
    Threads: message thread only. */
class PlayerViewServices
{
public:
    virtual ~PlayerViewServices () = default;

    /** The engine's root controllable. */
    virtual tvnControllableAPI::Controllable& getControllable () = 0;

    /** Appends a parameter of the view to the engine's root controllable (transient: not
        saved with the instance's state). */
    virtual void addViewParameter (tvnControllableAPI::ParameterDef* parameter, bool transient) = 0;

    /** A parameter of the process-wide settings ("guiWidthOnStartup", "tooltipDelayMs",
        "m_bEnableTooltips", "preferredView", ...); null when there is none. */
    virtual tvnControllableAPI::Parameter* findSetting (const juce::String& name) = 0;

    /** The instance's one undo history. */
    virtual juce::UndoManager& getUndoManager () = 0;

    /** The instance's command manager (the editor's commands). */
    virtual juce::ApplicationCommandManager& getCommandManager () = 0;
};
