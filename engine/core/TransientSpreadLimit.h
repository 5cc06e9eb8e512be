#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Clears a loop's stretched rendering of what the stretch spread across the sample's sudden
    changes of level. The stretch engine works on windows of many milliseconds: before an
    onset it sounds an echo of the hit, and may place the hit a little early; after a sudden
    drop it carries the loud end on into the quiet that follows (the end of a loud beat into
    the start of the next). Played in order that spread sound merges with what follows;
    played out of order (a slice reversed, restarted or cut short) it is sound from outside
    the slice, a burst where the slice is quiet.

    Where the sample's level rises suddenly (an onset: 12 dB or more from the 2 ms before a
    frame to the 2 ms after it) the 24 ms of the rendering before it are kept within 2 dB of
    the loudest millisecond the sample has there, the gain coming back to 1 over the last
    16 frames. Before a sharp hit (at a third of its loudest within its first 4 frames:
    noise, a snare) those 16 frames hold nothing louder than the rendering is in the
    millisecond before them (within 2 dB): the stretch smears such a hit's first frames
    ahead of its place, and the hit starts at its place, as in the sample. A hit that rises
    (a kick's sine) keeps the frames its rise starts with. Where the level falls suddenly (a
    drop), the 24 ms after it are limited likewise, and the 16 frames right after its place
    hold nothing louder than the rendering is in the 2 ms after them: the sound before the
    drop ends at its place, as in the sample. The sample's level is scaled by how loud
    the rendering is against the sample around the change (a pitch or formant shift changes
    the level of a passage). The loud side of every change is left as it is, and so is
    everything away from the changes: a steady sound, a chord's beating, a bass keep every
    frame. The rendering's frames map onto the sample's in proportion to their lengths.

    A looping sample's rendering is a circle: a change near its end shadows its start and
    the other way round.

    Threads: any; touches nothing but its arguments. Allocates working arrays.
*/
void limitSpreadAroundTransients (juce::AudioBuffer<float>& rendering,
                                  const juce::AudioBuffer<float>& source, bool circular);
