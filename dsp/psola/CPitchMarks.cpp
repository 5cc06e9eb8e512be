/*
 * Stores pitch marks in one block that is filled from the front, with count telling how much of it
 * is valid. allocate or setMarks provides the block, addMark and addMarkWithPeriod append to it,
 * and removeLastMark and keepLastMarks shorten the list without giving memory back. The searches
 * and distances rely on positions that rise with the index, so callers must append marks in that
 * order.
 */
#include "dsp/psola/CPitchMarks.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <cstdlib>
#include <cstring>
#include <new>

int CPitchMarksIf::CreateInstance (CPitchMarksIf*& out)
{
    out = nullptr;
    tvnfInit (-1);
    try
    {
        out = new CPitchMarks();
    }
    catch (const std::bad_alloc&)
    {
        return tvnfErrMemory;
    }
    return tvnfOk;
}

CPitchMarks::~CPitchMarks()
{
    freeStorage();
}

void CPitchMarks::freeStorage()
{
    if (marks != nullptr)
        tvnfFree (marks);
    marks = nullptr;
}

// Storage and capacity stay, so marks can be added again without another allocate.
void CPitchMarks::reset()
{
    if (marks != nullptr && capacity > 0)
        std::memset (marks, 0, sizeof (PitchMark) * static_cast<std::size_t> (capacity));
    count = 0;
}

void CPitchMarks::keepLastMarks (int n)
{
    if (n <= 0)
    {
        count = 0;
        return;
    }
    if (n >= count)
        return;
    // The ranges overlap once n exceeds half of count, hence memmove. With count 10 and n 3, marks
    // 7 to 9 become 0 to 2, so an index held elsewhere must drop by count - n to mean the same
    // mark.
    std::memmove (marks, marks + (count - n), sizeof (PitchMark) * static_cast<std::size_t> (n));
    count = n;
}

int CPitchMarks::allocate (int newCapacity)
{
    // setMarks sets this flag too, so allocate is refused after either of them has succeeded.
    if (allocated)
        return tvnfErrConfig;
    if (newCapacity < 1)
        return tvnfErrArgument;
    freeStorage();
    try
    {
        marks = static_cast<PitchMark*> (tvnfMalloc (sizeof (PitchMark) * static_cast<std::size_t> (newCapacity), 16));
    }
    catch (const std::bad_alloc&)
    {
        capacity = 0;
        count = 0;
        return tvnfErrMemory;
    }
    std::memset (marks, 0, sizeof (PitchMark) * static_cast<std::size_t> (newCapacity));
    capacity = newCapacity;
    allocated = true;
    if (count > capacity)
        count = capacity;
    return tvnfOk;
}

int CPitchMarks::getMarks (PitchMark** out)
{
    if (out != nullptr)
        *out = marks;
    return count;
}

int CPitchMarks::setMarks (const PitchMark* src, int n)
{
    if (n < 0 || (n > 0 && src == nullptr))
        return tvnfErrArgument;
    // Existing storage gives way to a block of exactly n marks. The list is then full, and addMark
    // is refused until marks are removed.
    if (allocated)
    {
        freeStorage();
        capacity = n;
    }
    else if (capacity == 0)
        capacity = n;
    else if (capacity != n)
        return tvnfErrArgument;
    if (n > 0)
    {
        marks = static_cast<PitchMark*> (tvnfMalloc (sizeof (PitchMark) * static_cast<std::size_t> (n), 16));
        std::memcpy (marks, src, sizeof (PitchMark) * static_cast<std::size_t> (n));
    }
    count = capacity;
    allocated = true;
    return tvnfOk;
}

int CPitchMarks::addMark (int position, float voicing, float energy, float transientness, float pitchSpread)
{
    return addMarkWithPeriod (position, voicing, energy, transientness, pitchSpread, 0.0f);
}

int CPitchMarks::addMarkWithPeriod (int position, float voicing, float energy, float transientness,
                                    float pitchSpread, float period)
{
    // The list never grows while processing: a full list refuses the mark.
    if (count >= capacity)
        return tvnfErrConfig;
    // The record's field order differs from the parameter order: energy and transientness come
    // before voicing.
    marks[count] = PitchMark { position, energy, transientness, voicing, pitchSpread, period };
    ++count;
    return tvnfOk;
}

void CPitchMarks::removeLastMark()
{
    if (count > 0)
        --count;
}

int CPitchMarks::getLastMarkPosition() const
{
    return count > 0 ? marks[count - 1].position : -1;
}

int CPitchMarks::getMarkPosition (int i) const
{
    return inRange (i) ? marks[i].position : -1;
}

int CPitchMarks::getMarkDistance (int i) const
{
    // The last mark has no successor to measure to, so it answers -1 as well.
    if (i < 0 || i >= count - 1)
        return -1;
    return marks[i + 1].position - marks[i].position;
}

int CPitchMarks::getMarkPeriod (int i) const
{
    // The fraction is cut off: a stored 441.7 gives 441. Marks added through addMark give 0.
    return inRange (i) ? static_cast<int> (marks[i].period) : -1;
}

float CPitchMarks::getMarkTransientness (int i) const
{
    return inRange (i) ? marks[i].transientness : -1.0f;
}

float CPitchMarks::getMarkEnergy (int i) const
{
    return inRange (i) ? marks[i].energy : -1.0f;
}

float CPitchMarks::getMarkVoicing (int i) const
{
    return inRange (i) ? marks[i].voicing : -1.0f;
}

float CPitchMarks::getMarkPitchSpread (int i) const
{
    return inRange (i) ? marks[i].pitchSpread : -1.0f;
}

int CPitchMarks::findNearestMark (int start, int position) const
{
    if (count < 2 || start >= count - 1)
        return -1;
    int i = start < 0 ? 0 : start;
    long best = std::labs (static_cast<long> (marks[i].position) - position);
    // Stops at the first mark that is no closer, so a tie keeps the earlier one. With marks at
    // 100, 200 and 320, start 0 and position 250, the distances are 150, 50 and 70 and the result
    // is index 1.
    while (i + 1 < count)
    {
        const long d = std::labs (static_cast<long> (marks[i + 1].position) - position);
        if (d >= best)
            break;
        best = d;
        ++i;
    }
    return i;
}

int CPitchMarks::getNextMarkDistance (int* index, int minDistance) const
{
    if (index == nullptr)
        return -1;
    const int i = *index;
    if (i < 0 || i >= count)
        return -1;
    // The comparison is strict: with marks at 100, 150 and 220, index 0 and minDistance 50, the
    // mark at 150 is passed over; index 2 and distance 120 result.
    for (int j = i + 1; j < count; ++j)
        if (marks[j].position > marks[i].position + minDistance)
        {
            *index = j;
            return marks[j].position - marks[i].position;
        }
    return -1;
}
