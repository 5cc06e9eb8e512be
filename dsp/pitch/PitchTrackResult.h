#pragma once

/** One result of the pitch tracker. The caller owns it; the tracker updates it in place and
    leaves it untouched when no frame was completed. */
struct PitchTrackResult
{
    float frequency = 0.0f;   // Hz; set for every analysed frame, 0 before the first
    float voicing = 0.0f;     // harmonicity in dB; exactly 0 for an unvoiced frame
    float rms = 0.0f;         // RMS of the frame
    float rmsChange = 0.0f;   // (rms - previous rms) / (1e-32 + rms)
    float spread = 0.0f;      // width and flatness of the chosen spectral peak
};
