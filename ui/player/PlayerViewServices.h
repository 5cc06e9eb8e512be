#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/lib/BasicControllable.h"

#include <juce_core/juce_core.h>

/** What the main view needs of the engine and the process-wide settings, and nothing more:
    the engine's root controllable (where the view registers its own view parameters and
    finds engine parameters by dotted path) and the settings parameters by name.

    The engine object implements this; tests implement it over real framework parameters.
    Lifecycle: outlives every view built on it.
    Threads: message thread only. */
class PlayerViewServices
{
public:
    virtual ~PlayerViewServices () = default;

    /** The engine's root controllable. */
    virtual tvnControllableLib::BasicControllable& getControllable () = 0;

    /** A parameter of the process-wide settings ("guiWidthOnStartup", "tooltipDelayMs",
        "m_bEnableTooltips", "preferredView", ...); null when there is none. */
    virtual tvnControllableAPI::Parameter* findSetting (const juce::String& name) = 0;
};
