/*
 * Routes the library's memory requests through three replaceable hooks and turns a null result
 * into std::bad_alloc. CtvnfHeapObject's operators take the same path, so a block must be released
 * by the free hook that matches its allocating hook.
 */
#include "dsp/basics/tvnfMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
void* defaultMalloc (std::size_t bytes, std::size_t)
{
    // malloc (0) may return null, which tvnfMalloc would report as exhausted memory.
    return std::malloc (bytes == 0 ? 1 : bytes);
}

void* defaultRealloc (void* p, std::size_t bytes)
{
    return std::realloc (p, bytes == 0 ? 1 : bytes);
}

void defaultFree (void* p)
{
    std::free (p);
}
} // namespace

void* (*tvnfMallocHook) (std::size_t, std::size_t) = defaultMalloc;
void* (*tvnfReallocHook) (void*, std::size_t) = defaultRealloc;
void (*tvnfFreeHook) (void*) = defaultFree;

void* tvnfMalloc (std::size_t bytes, std::size_t alignment)
{
    if (void* p = tvnfMallocHook (bytes, alignment))
        return p;
    throw std::bad_alloc();
}

void* tvnfMallocZeroed (std::size_t bytes, std::size_t alignment)
{
    // calloc stands in only for the default hook; with another hook the block must come from that
    // hook's allocator.
    if (tvnfMallocHook == defaultMalloc)
    {
        if (void* p = std::calloc (bytes == 0 ? 1 : bytes, 1))
            return p;
        throw std::bad_alloc();
    }
    void* p = tvnfMalloc (bytes, alignment);
    std::memset (p, 0, bytes);
    return p;
}

void* tvnfRealloc (void* p, std::size_t bytes)
{
    if (void* q = tvnfReallocHook (p, bytes))
        return q;
    throw std::bad_alloc();
}

void tvnfFree (void* p)
{
    tvnfFreeHook (p);
}

void* CtvnfHeapObject::operator new (std::size_t bytes)
{
    return tvnfMalloc (bytes, 16);
}

void CtvnfHeapObject::operator delete (void* p) noexcept
{
    if (p != nullptr)
        tvnfFree (p);
}
