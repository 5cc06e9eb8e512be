#pragma once

#include "dsp/basics/tvnfMemory.h"
#include "dsp/basics/tvnfRoutines.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

/** The DSP library's multichannel work buffer: a set of equally long rows of T, every row
    obtained through the library allocator (float rows through tvnfMallocFloat).

    init (set-up time only) frees what was held and allocates numRows rows of `length`
    elements; indexing is unchecked (callers own the bounds). Not copyable. One thread at a
    time.
*/
template <typename T>
class CTBuffer : public CtvnfHeapObject
{
public:
    CTBuffer() { tvnfInit (-1); }
    virtual ~CTBuffer() { release(); }
    CTBuffer (const CTBuffer&) = delete;
    CTBuffer& operator= (const CTBuffer&) = delete;

    /** Throws std::bad_alloc when memory runs out (whatever was built is freed). */
    void init (int numRowsToUse, int rowLength, bool zeroFill)
    {
        release();
        try
        {
            const auto pointerBytes = sizeof (T*) * static_cast<std::size_t> (numRowsToUse > 0 ? numRowsToUse : 1);
            rows = static_cast<T**> (tvnfMalloc (pointerBytes, 16));
            std::memset (rows, 0, pointerBytes);
            spare = static_cast<T**> (tvnfMalloc (pointerBytes, 16));
            numRows = numRowsToUse;
            length = rowLength;
            for (int r = 0; r < numRows; ++r)
            {
                rows[r] = allocateRow (rowLength);
                if (zeroFill)
                    std::memset (rows[r], 0, sizeof (T) * static_cast<std::size_t> (rowLength));
            }
        }
        catch (...)
        {
            release();
            throw;
        }
    }

    void clear()
    {
        for (int r = 0; r < numRows; ++r)
            std::memset (rows[r], 0, sizeof (T) * static_cast<std::size_t> (length));
    }

    T* operator[] (int row) { return rows[row]; }
    const T* operator[] (int row) const { return rows[row]; }
    T** getRows() { return rows; }
    int getNumRows() const { return numRows; }
    int getLength() const { return length; }

    /** Moves the last row to the front (row 0), every other row one place back. */
    void rotateRowsDown()
    {
        if (numRows < 2)
            return;
        T* last = rows[numRows - 1];
        std::memmove (rows + 1, rows, sizeof (T*) * static_cast<std::size_t> (numRows - 1));
        rows[0] = last;
    }

private:
    static T* allocateRow (int n)
    {
        const int count = n > 0 ? n : 1;
        if constexpr (std::is_same_v<T, float>)
            return tvnfMallocFloat (count);
        else
            return static_cast<T*> (tvnfMalloc (sizeof (T) * static_cast<std::size_t> (count), 16));
    }

    void release()
    {
        if (rows != nullptr)
        {
            for (int r = 0; r < numRows; ++r)
                if (rows[r] != nullptr)
                    tvnfFree (rows[r]);
            tvnfFree (rows);
        }
        if (spare != nullptr)
            tvnfFree (spare);
        rows = spare = nullptr;
        numRows = length = 0;
    }

    T** rows = nullptr;
    T** spare = nullptr;
    int32_t numRows = 0;
    int32_t length = 0;
};
