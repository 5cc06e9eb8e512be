#pragma once

#include <juce_core/juce_core.h>

namespace sonivo::test
{
/** Opens the player's window in this process, over the library file in HOME as the plug-in
    opens it, and expects the soundbank's title among the rows of the browser's first column,
    found through the window's component tree. While the main view still holds a placeholder
    in place of the browser screen, says so and skips the test. Message thread. */
void expectBrowserListsSoundbank (const juce::String& title);

/** Opens the player's window in this process as above and does what a user does with the
    mouse (events through the window's peer): clicks through the browser's columns along the
    path of row names (a soundbank, its folders, a sample), drags the sample's row onto the
    first key the keyboard shows and lets go there. That key's loop must then hold the
    sample's URL, and the key's note must play it on the first output bus with its beats on a
    host's 100 bpm. Message thread. */
void expectBrowserSampleDragsOntoKey (const juce::StringArray& rowPath, const juce::String& url);
} // namespace sonivo::test
