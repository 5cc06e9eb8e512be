#pragma once

#include "controllable/lib/DefaultValueConverter.h"

namespace tvnControllableAudio
{
/** Names the resampling modes: 0 "Vari-Speed", 1 "Sliced", 2 "Looped", 3 "Pitch-Speed".
    Any other number is written "Looped", any other text (compared exactly) reads as 2.

    Lifecycle: reference counted, immutable. Threads: any.
*/
class ResamplingModeValueConverter : public tvnControllableLib::DefaultValueConverter
{
public:
    static const juce::String& modeName (int mode);

    int intToText (const int& in, juce::String& out) const override;
    int textToInt (const juce::String& in, int& out) const override;
};
} // namespace tvnControllableAudio
