#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <cstdint>

/** One pitch mark. The array is handed out by getMarks and copied by setMarks, so the
    layout (six 4-byte fields, no gaps) is part of the interface. */
struct PitchMark
{
    int32_t position;     // input frame index (0 at creation or reset of the analysis)
    float energy;         // mean square of the channel sum over the period ending here
    float transientness;  // 0..1 onset strength of that period
    float voicing;        // harmonicity in dB; 0 unvoiced
    float pitchSpread;    // the pitch tracker's peak spread; 0 without tracking
    float period;         // distance from the previous mark found by the correlation
};
static_assert (sizeof (PitchMark) == 24, "PitchMark is a fixed 24-byte record");

/** The list of pitch marks shared by a PSOLA analysis (which appends and trims) and a PSOLA
    synthesis (which reads). Indices are 0-based; getters answer -1 out of range.

    Lifecycle: CreateInstance makes an empty list; allocate (or setMarks) sizes the storage
    once at initialisation. Appending never allocates: a list at capacity refuses the mark
    (5000002) — owners trim it (keepLastMarks) long before that. One thread at a time.
*/
class CPitchMarksIf : public CtvnfHeapObject
{
public:
    static int CreateInstance (CPitchMarksIf*& out);

    virtual ~CPitchMarksIf() = default;
    virtual void reset() = 0;
    virtual void keepLastMarks (int n) = 0;
    virtual int allocate (int capacity) = 0;
    virtual int getMarks (PitchMark** out) = 0;
    virtual int getNumMarks() const = 0;
    virtual int setMarks (const PitchMark* src, int n) = 0;
    virtual int addMark (int position, float voicing, float energy, float transientness, float pitchSpread) = 0;
    virtual int addMarkWithPeriod (int position, float voicing, float energy, float transientness,
                                   float pitchSpread, float period) = 0;
    virtual void removeLastMark() = 0;
    virtual int getLastMarkPosition() const = 0;
    virtual int getMarkPosition (int i) const = 0;
    virtual int getMarkDistance (int i) const = 0;
    virtual int getMarkPeriod (int i) const = 0;
    virtual float getMarkTransientness (int i) const = 0;
    virtual float getMarkEnergy (int i) const = 0;
    virtual float getMarkVoicing (int i) const = 0;
    virtual float getMarkPitchSpread (int i) const = 0;
    /** -1 when fewer than two marks or start >= count - 1; else walks forward from start while
        the distance to position strictly decreases and returns the last index reached. */
    virtual int findNearestMark (int start, int position) const = 0;
    /** From mark *index, the first later mark more than minDistance further on: stores its
        index and returns the distance; -1 (index unchanged) when there is none. */
    virtual int getNextMarkDistance (int* index, int minDistance) const = 0;
    virtual int getCapacity() const = 0;
};
