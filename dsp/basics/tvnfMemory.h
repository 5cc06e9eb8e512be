#pragma once

#include <cstddef>

/** The DSP library's allocator.

    Every DSP object and buffer is obtained through tvnfMalloc and returned through tvnfFree.
    The hooks are process-wide and fixed for the life of the process; the defaults call the
    C library (whose malloc returns 16-byte-aligned blocks, so the alignment request is not
    forwarded). tvnfMalloc and tvnfRealloc throw std::bad_alloc instead of returning null.
*/
extern void* (*tvnfMallocHook) (std::size_t bytes, std::size_t alignment);
extern void* (*tvnfReallocHook) (void* p, std::size_t bytes);
extern void (*tvnfFreeHook) (void* p);

void* tvnfMalloc (std::size_t bytes, std::size_t alignment);
/** As tvnfMalloc, with every byte zero. With the default hook the C library's calloc hands out
    large blocks as fresh zero pages instead of writing them. */
void* tvnfMallocZeroed (std::size_t bytes, std::size_t alignment);
void* tvnfRealloc (void* p, std::size_t bytes);
void tvnfFree (void* p);

/** Base for library objects that live in memory from tvnfMalloc: `new` and `delete` of a
    derived class go through the library allocator instead of the global heap.
*/
struct CtvnfHeapObject
{
    static void* operator new (std::size_t bytes);
    static void operator delete (void* p) noexcept;
};
