#pragma once

#include <algorithm>
#include <cmath>

/** Keeps an engine's input position on the one its caller's stretch factors ask for.

    A caller that sets stretch s for a block of n output frames asks for those frames to
    stem from n / s input frames. An engine applies a factor hop by hop, and a hop's output
    often outlasts the block in which it was made: when the factor changes every few blocks,
    that output plays at factors it was not made for, and the difference adds up (with the
    stretch jumping every block, seconds within minutes). The follower counts what the
    caller asked for (`delivered` after every block) and, before each block, compares it with
    the engine's own input position of its next output frame (`follow`). Within half an
    analysis hop the caller's setting stands. Beyond, the engine runs for a while at another
    stretch with the caller's pitch, which works the difference off over four hops or two
    blocks, and never faster than over a frame at the combined factor: a vocoder's input
    position of its next output frame moves by half a frame over the combined factor when
    that factor changes, and a faster correction would chase its own move. The stretch stays
    within half and twice the caller's; once correcting, the follower goes on until the
    difference is within an eighth of a hop, and then hands the caller's setting back.

    `Engine` is what the adapter sets factors on: setStretchRefPitchFactor and
    setPitchRefStretchFactor (value by pointer, adjustLatency, other factor) returning 0 on
    success. Plain value type; no allocation. One thread at a time, that of its engine.
*/
class tvnfStretchFollower
{
public:
    void reset()
    {
        wanted = 0.0;
        following = false;
    }

    /** From now on the caller's factors count from `position` (a frozen engine's input
        position does not follow any stretch). */
    void restartAt (double position) { wanted = position; }

    /** The caller set its factors (the ones asked, `pitchIsReference` telling which setter)
        and the engine took them; `stretch` and `pitch` are the values in force. */
    void setCallerFactors (float askedStretchValue, float askedPitchValue, bool pitchReference, float stretch,
                           float pitch)
    {
        askedStretch = askedStretchValue;
        askedPitch = askedPitchValue;
        pitchIsReference = pitchReference;
        callerStretch = stretch;
        callerPitch = pitch;
        following = false;
    }

    /** Sets the caller's factors on the engine and, where it takes them, records them (as
        setCallerFactors); returns the engine's status. */
    template <typename Engine>
    int setStretchRefPitchFactor (Engine& engine, float* stretch, bool adjustLatency, float pitch)
    {
        const float asked = *stretch;
        const int status = engine.setStretchRefPitchFactor (stretch, adjustLatency, pitch);
        if (status == 0)
            setCallerFactors (asked, pitch, false, *stretch, pitch);
        return status;
    }

    template <typename Engine>
    int setPitchRefStretchFactor (Engine& engine, float* pitch, bool adjustLatency, float stretch)
    {
        const float asked = *pitch;
        const int status = engine.setPitchRefStretchFactor (pitch, adjustLatency, stretch);
        if (status == 0)
            setCallerFactors (stretch, asked, true, stretch, *pitch);
        return status;
    }

    /** `frames` output frames went to the caller at the caller's stretch. */
    void delivered (int frames)
    {
        if (callerStretch > 0.0f)
            wanted += frames / static_cast<double> (callerStretch);
    }

    /** Before a block of `blockSize` frames: `position` is the engine's input position of
        its next output frame, `hop` its analysis hop and `frameSize` its analysis frame, in
        input frames. Sets the engine to the stretch to run at. */
    template <typename Engine>
    void follow (Engine& engine, double position, double hop, double frameSize, int blockSize)
    {
        hop = std::max (1.0, hop);
        const double ahead = position - wanted; // input frames taken beyond what was asked
        const double limit = following ? hop / 8.0 : hop / 2.0;
        if (std::fabs (ahead) <= limit)
        {
            if (following)
                handBack (engine);
            return;
        }
        const double combined = std::max (1e-3, static_cast<double> (callerStretch) * callerPitch);
        const double span = std::max ({ 4.0 * hop, 2.0 * blockSize / callerStretch, frameSize / combined });
        // Ahead of the asked position the stretch grows, so the next hops take less input.
        const double reach = std::max (span, 1.25 * std::fabs (ahead));
        float stretch = static_cast<float> (callerStretch * std::clamp ((reach + ahead) / reach, 0.5, 2.0));
        if (engine.setStretchRefPitchFactor (&stretch, false, callerPitch) == 0)
            following = true;
    }

    /** Gives the engine the caller's setting again (before a freeze, for instance). */
    template <typename Engine>
    void handBack (Engine& engine)
    {
        if (! following)
            return;
        following = false;
        float stretch = askedStretch, pitch = askedPitch;
        if (pitchIsReference)
            engine.setPitchRefStretchFactor (&pitch, false, stretch);
        else
            engine.setStretchRefPitchFactor (&stretch, false, pitch);
    }

private:
    double wanted = 0.0;
    float askedStretch = 1.0f, askedPitch = 1.0f, callerStretch = 1.0f, callerPitch = 1.0f;
    bool pitchIsReference = true, following = false;
};
