/*
 * Strips the extension, then the folders, and tests what is left case-sensitively:
 * "kits/kick_s.wav" becomes "kick_s", a one-shot.
 */
#include "engine/looptime/OneShotSampleName.h"

bool isOneShotSampleName (const juce::String& urlOrPath)
{
    const auto name = urlOrPath.matchesWildcard ("*.*", false)
                          ? urlOrPath.upToLastOccurrenceOf (".", false, false)
                          : urlOrPath;
    const auto last = name.fromLastOccurrenceOf ("/", false, false);
    return last.contains ("_s_") || last.endsWith ("_s");
}
