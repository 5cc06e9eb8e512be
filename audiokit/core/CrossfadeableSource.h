#pragma once

namespace tvnControllableAudio
{
/** Mixin through which a cross-fading chain asks a source to remember its playback state
    and return to it: it sets crossfadeRendering and calls saveState before it pre-renders the
    old state through the source, then clears the flag and calls restoreState.

    Threads: the rendering thread only.
*/
class CrossfadeableSource
{
public:
    virtual ~CrossfadeableSource() = default;

    virtual void saveState() {}
    virtual void restoreState() {}

    bool crossfadeRendering = false;
};
} // namespace tvnControllableAudio
