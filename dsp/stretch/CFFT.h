#pragma once

#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/tvnfRoutines.h"

/** Owns one FFT object of the routine table (made by tvnfFFTCreate, window type 0).

    The object is released through the table's tvnfFFTDestroy; when a test has switched the
    table since creation, that destroy refuses the foreign object, which is then deleted
    directly so that nothing leaks. One thread at a time.
*/
class CFFT : public CtvnfHeapObject
{
public:
    CFFT() = default;
    virtual ~CFFT() { release(); }
    CFFT (const CFFT&) = delete;
    CFFT& operator= (const CFFT&) = delete;

    /** 0, or the status of tvnfFFTCreate; throws std::bad_alloc when memory runs out. */
    int create (int size)
    {
        release();
        return tvnfFFTCreate (&fft, size, 1, 0);
    }

    void release()
    {
        if (fft != nullptr && tvnfFFTDestroy (&fft) != 0)
            delete fft;
        fft = nullptr;
    }

    CtvnfFFT_If* get() { return fft; }
    CtvnfFFT_If* operator->() { return fft; }

private:
    CtvnfFFT_If* fft = nullptr;
};

/** Owns one heap object of the library (released with delete, which goes through the
    library allocator for CtvnfHeapObject types). */
template <typename T>
class CScopedPtr
{
public:
    CScopedPtr() = default;
    virtual ~CScopedPtr() { delete object; }
    CScopedPtr (const CScopedPtr&) = delete;
    CScopedPtr& operator= (const CScopedPtr&) = delete;

    void reset (T* p)
    {
        if (p != object)
        {
            delete object;
            object = p;
        }
    }
    T* get() const { return object; }
    T* operator->() const { return object; }

private:
    T* object = nullptr;
};
