#pragma once

namespace tvnControllableAudio
{
/** The one face of the two generations of stretch and pitch-shift engines that
    DurmixAudioSource drives: the calls it makes, each forwarded to the engine's own.

    The source creates engines through a factory function, replaceable so that tests can
    count calls on a stand-in; the default factory creates a first-generation engine for a
    mode of 9 or less and a second-generation one (mode − 10, minimum combined factor 0.1)
    otherwise, and returns null when the engine's factory refuses (unsupported rate or
    channel count, no memory).

    Lifecycle: created and destroyed outside the render path, except in the block in which
    the source's mode changes. Threads: one thread at a time.
*/
class DurmixEngine
{
public:
    virtual ~DurmixEngine() = default;

    virtual int process (float** in, int numInFrames, float** out) = 0;
    virtual int getFramesNeeded (int numOutFrames) = 0;
    virtual int getMaxFramesNeeded (float stretch, float pitch) = 0;
    virtual int setFormantFactor (float factor) = 0;
    virtual int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) = 0;
    virtual int reset() = 0;

    /** Creates the engine for an internal mode number, or returns null when it is refused. */
    using Factory = DurmixEngine* (*) (int mode, int maxFramesPerBlock, int numChannels, float sampleRate);

    static DurmixEngine* createDefault (int mode, int maxFramesPerBlock, int numChannels, float sampleRate);

    /** Replaces the factory every source uses from then on (null restores the default) and
        returns the previous one. Set before sources are prepared. */
    static Factory setFactory (Factory factory);
    static DurmixEngine* create (int mode, int maxFramesPerBlock, int numChannels, float sampleRate);

    /** Internal mode numbers of 10 and above select the second generation. */
    static constexpr int secondGenerationOffset = 10;
    static constexpr float minimumCombinedFactor = 0.1f;
};
} // namespace tvnControllableAudio
