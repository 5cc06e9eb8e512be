#pragma once

#include <juce_core/juce_core.h>

namespace sonivo::test
{
/** Opens the player's window in this process, over the library file in HOME as the plug-in
    opens it, and expects the soundbank's title among the rows of the browser's first column,
    found through the window's component tree. While the main view still holds a placeholder
    in place of the browser screen, says so and skips the test. Message thread. */
void expectBrowserListsSoundbank (const juce::String& title);
} // namespace sonivo::test
