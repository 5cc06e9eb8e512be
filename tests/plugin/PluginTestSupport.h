#pragma once

#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "plugin/SonivoPluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace sonivo::test
{
/** A player processor over a library database whose schema update runs without a window. */
inline std::unique_ptr<SonivoPluginProcessor> makePlayerProcessor ()
{
    auto library =
        std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    return std::make_unique<SonivoPluginProcessor> (std::move (library));
}

/** A play head whose answers a test sets; no position at all while position is empty. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition () const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        if (bpm.has_value ())
            info.setBpm (*bpm);
        if (beat.has_value ())
            info.setPpqPosition (*beat);
        return info;
    }

    bool hasPosition = true;
    bool playing = false;
    std::optional<double> bpm, beat;
};

inline juce::MidiBuffer notes (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer buffer;
    int position = 0;
    for (const auto& m : messages)
        buffer.addEvent (m, position++);
    return buffer;
}
} // namespace sonivo::test
