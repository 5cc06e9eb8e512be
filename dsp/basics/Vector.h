#pragma once

#include "dsp/basics/tvnfMemory.h"

#include <cstdint>
#include <cstring>
#include <new>

/** An owned array of T (float or int) whose data comes from the library's aligned
    allocator; Vector<T>::Section is a non-owning view of {size, data} that never frees.

    resize allocates (set-up time only); everything else is allocation-free. Not copyable:
    use copyFrom. One thread at a time.
*/
template <typename T>
class Vector
{
public:
    class Section;

    Vector() = default;
    explicit Vector (int n) { resize (n); }
    virtual ~Vector() { release(); }
    Vector (const Vector&) = delete;
    Vector& operator= (const Vector&) = delete;

    /** Discards the contents and holds n zeroed elements. Throws std::bad_alloc. */
    void resize (int n)
    {
        release();
        if (n <= 0)
            return;
        if (static_cast<uint64_t> (n) * sizeof (T) > static_cast<uint64_t> (INT32_MAX))
            throw std::bad_alloc();
        elements = static_cast<T*> (tvnfMalloc (sizeof (T) * static_cast<std::size_t> (n), 16));
        std::memset (elements, 0, sizeof (T) * static_cast<std::size_t> (n));
        count = n;
        owned = true;
    }

    void setZero()
    {
        if (count > 0)
            std::memset (elements, 0, sizeof (T) * static_cast<std::size_t> (count));
    }

    /** Copies min(size, other.size) elements. */
    void copyFrom (const Vector& other)
    {
        const int n = count < other.count ? count : other.count;
        if (n > 0)
            std::memmove (elements, other.elements, sizeof (T) * static_cast<std::size_t> (n));
    }

    int size() const { return count; }
    T* data() { return elements; }
    const T* data() const { return elements; }
    T& operator[] (int i) { return elements[i]; }
    const T& operator[] (int i) const { return elements[i]; }
    T* begin() { return elements; }
    T* end() { return elements + count; }
    const T* begin() const { return elements; }
    const T* end() const { return elements + count; }

protected:
    void release()
    {
        if (owned && elements != nullptr)
            tvnfFree (elements);
        elements = nullptr;
        count = 0;
        owned = false;
    }

    int32_t count = 0;
    T* elements = nullptr;
    bool owned = false;
};

template <typename T>
class Vector<T>::Section : public Vector<T>
{
public:
    Section (T* start, int n)
    {
        this->elements = start;
        this->count = n;
        this->owned = false;
    }
    Section (Vector<T>& parent, int offset, int n) : Section (parent.data() + offset, n) {}
};
