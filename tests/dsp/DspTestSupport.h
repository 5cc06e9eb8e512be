#pragma once

#include "dsp/basics/tvnfMemory.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfTableFills.h"
#include "tests/support/AllocationCounter.h"

#include <cstddef>
#include <ostream>
#include <random>
#include <vector>

namespace sonivo::test::dsp
{
enum class Backend
{
    generic,
    accelerated
};

inline std::ostream& operator<< (std::ostream& os, Backend b)
{
    return os << (b == Backend::generic ? "generic" : "accelerated");
}

/** Installs one routine table for the scope and restores the accelerated one (the table in
    force while the system runs) afterwards. */
class BackendScope
{
public:
    explicit BackendScope (Backend b)
    {
        if (b == Backend::generic)
            tvnfInstallGenericTable();
        else
            tvnfInstallAcceleratedTable();
    }
    ~BackendScope() { tvnfInstallAcceleratedTable(); }
};

namespace detail
{
inline std::size_t libraryAllocations = 0;
inline void* (*outerMalloc) (std::size_t, std::size_t) = nullptr;
inline void* (*outerRealloc) (void*, std::size_t) = nullptr;

inline void* countingMalloc (std::size_t bytes, std::size_t alignment)
{
    ++libraryAllocations;
    return outerMalloc (bytes, alignment);
}

inline void* countingRealloc (void* p, std::size_t bytes)
{
    ++libraryAllocations;
    return outerRealloc (p, bytes);
}
} // namespace detail

/** Counts heap allocations for the lifetime of the object: those of the current thread
    through operator new, and every one through the DSP library's allocator hooks (which
    take memory from malloc, beyond operator new). Not nestable. */
class RealtimeAllocationCounter
{
public:
    RealtimeAllocationCounter()
    {
        detail::outerMalloc = tvnfMallocHook;
        detail::outerRealloc = tvnfReallocHook;
        detail::libraryAllocations = 0;
        tvnfMallocHook = detail::countingMalloc;
        tvnfReallocHook = detail::countingRealloc;
    }
    ~RealtimeAllocationCounter()
    {
        tvnfMallocHook = detail::outerMalloc;
        tvnfReallocHook = detail::outerRealloc;
    }
    RealtimeAllocationCounter (const RealtimeAllocationCounter&) = delete;
    RealtimeAllocationCounter& operator= (const RealtimeAllocationCounter&) = delete;

    std::size_t count() const { return heap.count() + detail::libraryAllocations; }

private:
    AllocationCounter heap;
};

inline std::vector<float> randomSignal (int n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (static_cast<std::size_t> (n));
    for (auto& x : v)
        x = dist (rng);
    return v;
}
} // namespace sonivo::test::dsp
