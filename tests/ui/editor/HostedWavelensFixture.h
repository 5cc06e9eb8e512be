#pragma once

#include "tests/ui/editor/EditorTestSupport.h"
#include "tests/ui/editor/WavelensTestSupport.h"

namespace sonivo::test
{
/** The main view on the desktop (see WavelensFixture) with its loops' host parameters
    registered with a processor whose gestures and values are logged. */
using HostedWavelensFixture = WithHostParameters<WavelensFixture>;
} // namespace sonivo::test
