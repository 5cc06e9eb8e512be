#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tvnControllableAudio
{
/** The working parts of a cross-fade across a jump of a chain's play position: an event that
    moves where the chain reads its material (a loop end back to the loop begin, a slice
    played reversed, a slice restarted).

    What lies past the jump in the source is material the chain does not play there (the
    neighbouring slice, the audio after the loop end), so the fading-out side is made from
    what the chain played last: a hold that repeats the last stretch of it from a point where
    the repetition runs on with the least step (a period of a tone), each repetition gliding
    in from where the frame before it leads, so that no step is left. The fading-in side, rendered
    ahead, starts up to maximumLag frames late, where the hold lines up with it best, so that
    the fade joins two sides in phase instead of sliding from one phase into the other (which
    a tone hears as a dip); until then the hold plays on. The material after the jump so
    comes that much later and its end, at the next jump, is left out: nothing of what lies
    beyond it is played. A hold louder than what played before it (an edge: the tail of a
    loud beat that a stretch carried into the next) settles at the recent level rather than
    carry the edge on. The fade's gain follows the correlation of the two sides
    (CorrelatedFadeGain), so that sides that do not resemble each other keep their level,
    though never so far that the mix peaks above its louder side.

    Lifecycle: owned by its chain, sized once for the longest fade.
    Threads: the chain's rendering thread only; allocates nothing after construction.
*/
class JumpCrossfade
{
public:
    explicit JumpCrossfade (int maximumFadeLength);

    /** Keeps the last frames the chain played: frames of buffer from start (at most 2
        channels; a buffer marked clear counts as silence). */
    void remember (const juce::AudioBuffer<float>& buffer, int start, int frames) noexcept;

    /** What the chain played before counts as silence from the next frame it remembers on
        (a sound that starts afresh). Cheap: the history is cleared once, when it goes on. */
    void forget() noexcept { stale = true; }

    /** Writes the fading-out side, frames frames, into the first frames of outgoing. */
    void holdInto (juce::AudioBuffer<float>& outgoing, int frames) noexcept;

    /** How many frames, length to longest, a fade of the hold in outgoing (length frames)
        needs so that it moves the hold no faster than the steepest step of what played
        last. */
    int fadeLengthFor (const juce::AudioBuffer<float>& outgoing, int length, int longest) noexcept;

    /** Where the chain renders the fading-in side ahead: length frames. */
    juce::AudioBuffer<float>& getAhead() noexcept { return ahead; }

    /** How many frames, 0 to lags, the fading-in side (length frames rendered ahead) starts
        after the jump so that it lines up best with the hold in outgoing (length + lags
        frames); the smallest of those within a hair of the best. 0 when the two resemble each
        other at no lag (a beat after a tail, silence). */
    int findLag (const juce::AudioBuffer<float>& outgoing, int length, int lags) noexcept;

    /** Scales the hold in outgoing from frame lag on (length frames) by its side of the fade
        against the side rendered ahead, and fills the gains of the fading-in side; the hold
        plays alone, unscaled, before lag. The mix of the two peaks no higher than the louder
        of them. */
    void makeGains (juce::AudioBuffer<float>& outgoing, int length, int lag) noexcept;

    /** The fading-in side's gain of every frame of the fade (from its own first frame). */
    const float* getIncomingGains() const noexcept { return incomingGains.data(); }

    /** The most frames the fading-in side may start late. */
    static constexpr int maximumLag = 128;

private:
    static constexpr int historyLength = 1024;
    static constexpr int ringLength = 2 * historyLength; // a power of two

    /** One past the last frame played of channel c: the historyLength frames before it are
        the history in playing order. Valid after lineUp, until the next remember. */
    const float* historyEnd (int c) const noexcept;
    /** Before the history is read: silences what was not remembered and, where the history
        wraps round the ring, copies the ring's first frames past its end. */
    void lineUp() noexcept;

    // A ring of ringLength frames, each frame written once as it is played (what every block
    // pays for); followed by room for historyLength frames, where lineUp copies the ring's
    // start when the history is read (only at a jump), so that the last historyLength frames
    // then lie in one piece.
    juce::AudioBuffer<float> history;
    int written = 0;
    int filled = 0; // frames remembered since the history was last whole (0..historyLength)
    bool stale = false;
    bool linedUp = false; // the copy past the ring's end is that of the ring's start
    void zeroUnfilled() noexcept;
    juce::AudioBuffer<float> ahead;
    std::vector<float> incomingGains;
    std::vector<float> gains; // the fade's own factor, frame by frame
    std::vector<double> likeness;
    std::vector<float> periodFrames; // one period of the hold, as it repeats
};
} // namespace tvnControllableAudio
