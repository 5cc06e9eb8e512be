#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace sonivo::test
{
/** A note-on or note-off for a loop (note 36 + loop, velocity 127 when on), counted in frames
    from the start of a render. */
struct TimedNote
{
    int frame;
    int loop;
    bool on;
};

/** The notes that fall in the host block of n frames from frame at, each at its frame in it. */
inline juce::MidiBuffer notesInBlock (const std::vector<TimedNote>& notes, int at, int n)
{
    juce::MidiBuffer midi;
    for (const auto& note : notes)
        if (note.frame >= at && note.frame < at + n)
            midi.addEvent (note.on ? juce::MidiMessage::noteOn (1, 36 + note.loop, (juce::uint8)127)
                                   : juce::MidiMessage::noteOff (1, 36 + note.loop),
                           note.frame - at);
    return midi;
}
} // namespace sonivo::test
