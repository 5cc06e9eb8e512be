#pragma once

/** The pitch-correction processor: detects the notes of multichannel audio, moves each
    towards the nearest pitch of a twelve-tone grid (with a transposition per pitch class) and
    returns the corrected audio with a fixed latency.

    Status: 0 success, 2 refused (argument out of range; a refused call changes nothing).
    Pitch class 0 is C, 1 C#, ... 11 B.

    Lifecycle: CreateInstance (block size, channels and sample rate fixed) -> setBlockSize ->
    setters between blocks -> process block by block (allocation-free) -> flush to drain the
    latency -> reset -> DestroyInstance. One thread at a time.
*/
class IntonixIf
{
public:
    static int CreateInstance (IntonixIf*& out, int maxBlockSize, int numChannels, float sampleRate);
    static int DestroyInstance (IntonixIf*& p);

    /** Returns the number of frames written to out (0 with silence while the output is not
        ready). */
    virtual int process (float** in, int numFrames, float** out) = 0;
    /** process without input: drains the latency with zeros. */
    virtual int flush (float** out) = 0;
    virtual int reset() = 0;
    /** On: a new or reset engine hears a window of silence before its first input frame, as
        after a pause. Without it the first frames have no earlier frame to compare with and
        all count as onsets, so a note that starts at once comes out uncorrected and corrected
        together (up to 6 dB too loud) for its first 40 ms. The latency stays as it is; the
        first block after a reset analyses that many frames more (silent windows cost no
        transform). Off when created; applies at once to an engine that has not processed
        since its reset, else from the next reset. */
    virtual int setLeadIn (bool on) = 0;
    virtual int getFramesNeeded() = 0;
    virtual int setBlockSize (int frames) = 0;
    virtual int getLatency() = 0;
    virtual int setPitchClassOffset (int pitchClass, float semitones) = 0;
    virtual float getPitchClassOffset (int pitchClass) = 0;
    virtual int setPitchClassEnabled (int pitchClass, bool enabled) = 0;
    virtual bool getPitchClassEnabled (int pitchClass) = 0;
    virtual int setReferenceFrequency (float hz) = 0;
    virtual float getReferenceFrequency() = 0;
    virtual int setTargetReferenceFrequency (float hz) = 0;
    virtual float getTargetReferenceFrequency() = 0;
    virtual int setSensitivity (float x) = 0;
    virtual float getSensitivity() = 0;
    virtual int setTransientMode (bool on) = 0;
    virtual int setTransientFactor (float x) = 0;
    virtual float getTransientFactor() = 0;
    virtual int setSmoothing (float ms) = 0;
    virtual float getSmoothing() = 0;
    virtual int setPitchCorrectFactor (float x) = 0;
    virtual float getPitchCorrectFactor() = 0;
    virtual int setMaxFrequency (float hz) = 0;
    virtual float getMaxFrequency() = 0;
    virtual int setFormantFactor (float f) = 0;
    virtual float getFormantFactor() = 0;
    virtual void setFormantCorrection (bool on) = 0;
    virtual bool getFormantCorrection() = 0;
    virtual void getPitchClassWeights (float* out) = 0;
    virtual ~IntonixIf() = default;
};
