/*
 * Declares the concrete mark list behind CPitchMarksIf, which owns its array and tracks how much
 * of it is in use.
 */
#pragma once

#include "dsp/psola/CPitchMarksIf.h"

/** The library's mark list: an array from the library allocator with a fixed capacity. */
class CPitchMarks : public CPitchMarksIf
{
public:
    CPitchMarks() = default;
    ~CPitchMarks() override;
    /* The destructor frees marks, so a member-wise copy would free the same array twice. */
    CPitchMarks (const CPitchMarks&) = delete;
    CPitchMarks& operator= (const CPitchMarks&) = delete;

    void reset() override;
    void keepLastMarks (int n) override;
    int allocate (int capacity) override;
    int getMarks (PitchMark** out) override;
    int getNumMarks() const override { return count; }
    int setMarks (const PitchMark* src, int n) override;
    int addMark (int position, float voicing, float energy, float transientness, float pitchSpread) override;
    int addMarkWithPeriod (int position, float voicing, float energy, float transientness, float pitchSpread,
                           float period) override;
    void removeLastMark() override;
    int getLastMarkPosition() const override;
    int getMarkPosition (int i) const override;
    int getMarkDistance (int i) const override;
    int getMarkPeriod (int i) const override;
    float getMarkTransientness (int i) const override;
    float getMarkEnergy (int i) const override;
    float getMarkVoicing (int i) const override;
    float getMarkPitchSpread (int i) const override;
    int findNearestMark (int start, int position) const override;
    int getNextMarkDistance (int* index, int minDistance) const override;
    int getCapacity() const override { return capacity; }

private:
    /* Tests against count, not capacity: slots past count may hold removed marks. */
    bool inRange (int i) const { return i >= 0 && i < count; }
    void freeStorage();

    int capacity = 0;
    /* Valid marks are 0 to count - 1; the next one is written at index count. */
    int count = 0;
    /* Owned by this object; setMarks can replace it, which invalidates a pointer obtained from
       getMarks. */
    PitchMark* marks = nullptr;
    /* Set once allocate or setMarks succeeds, and not cleared by reset. */
    bool allocated = false;
};
