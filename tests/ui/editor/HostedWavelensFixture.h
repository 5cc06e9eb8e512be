#pragma once

#include "tests/ui/editor/EditorMouse.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/editor/WavelensTestSupport.h"

namespace sonivo::test
{
/** The main view on the desktop (see WavelensFixture) with its loops' host parameters
    registered with a processor whose gestures and values are logged. */
class HostedWavelensFixture : public WavelensFixture
{
protected:
    HostedWavelensFixture ()
    {
        HostParameterTable::registerHostParameters (processor, *engine->getControllable (),
                                                    engine->getLoops ().size (), SonivoEngine::keyNames);
        processor.addListener (&hostLog);
    }
    ~HostedWavelensFixture () override { processor.removeListener (&hostLog); }

    /** The host parameter index of a loop's parameter, or -1. */
    int hostIndexOf (int loop, const juce::String& name) { return hostParameterIndex (processor, param (loop, name)); }

    /** The gestures and values the host heard on one index, in order, repeats told once. */
    juce::StringArray heard (int index) const { return hostLog.heardOn (index); }

    EditorHostProcessor processor;
    HostGestureLog hostLog;
};
} // namespace sonivo::test
