#include "plugin/ResidentCode.h"

#include <cstdint>

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>
#endif

// The sanitizers place guard zones around the program's globals and watch every read: a read
// of each page of the program's segments reads those zones too, which AddressSanitizer reports
// as an overflow (and ThreadSanitizer has its own view of that memory). Under them the player
// leaves its code to the system.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SONIVO_RESIDENT_CODE_STANDS_ASIDE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SONIVO_RESIDENT_CODE_STANDS_ASIDE 1
#endif

bool canMakeOwnCodeResident ()
{
#if defined(__linux__) && !defined(SONIVO_RESIDENT_CODE_STANDS_ASIDE)
    return true;
#else
    return false;
#endif
}

namespace
{
#if defined(__linux__)
struct Segment
{
    char* start;
    std::size_t length;
};

/** The loaded segments of the object that holds this function, page-aligned. */
std::vector<Segment> ownSegments ()
{
    Dl_info info{};
    if (dladdr (reinterpret_cast<void*> (&ownSegments), &info) == 0 || info.dli_fbase == nullptr)
        return {};
    struct Search
    {
        const void* base;
        std::vector<Segment> segments;
    } search{info.dli_fbase, {}};
    const auto page = (std::uintptr_t)sysconf (_SC_PAGESIZE);
    dl_iterate_phdr (
        [] (dl_phdr_info* object, size_t, void* data)
        {
            auto& s = *static_cast<Search*> (data);
            const auto* first = object->dlpi_phdr;
            bool holdsBase = false;
            for (int i = 0; i < object->dlpi_phnum; ++i)
                if (first[i].p_type == PT_LOAD && first[i].p_offset == 0 &&
                    (const void*)(object->dlpi_addr + first[i].p_vaddr) == s.base)
                    holdsBase = true;
            if (!holdsBase)
                return 0;
            for (int i = 0; i < object->dlpi_phnum; ++i)
                if (first[i].p_type == PT_LOAD && first[i].p_memsz > 0)
                    s.segments.push_back ({(char*)(object->dlpi_addr + first[i].p_vaddr),
                                           (std::size_t)first[i].p_memsz});
            return 1;
        },
        &search);
    for (auto& segment : search.segments)
    {
        const auto begin = (std::uintptr_t)segment.start & ~(page - 1);
        const auto end = ((std::uintptr_t)segment.start + segment.length + page - 1) & ~(page - 1);
        segment = {(char*)begin, (std::size_t)(end - begin)};
    }
    return search.segments;
}
#endif
} // namespace

std::size_t makeOwnCodeResident ()
{
#if defined(__linux__) && !defined(SONIVO_RESIDENT_CODE_STANDS_ASIDE)
    std::size_t covered = 0;
    const auto page = (std::size_t)sysconf (_SC_PAGESIZE);
    for (const auto& segment : ownSegments ())
    {
        // Read ahead in one request, then touch each page so that it is mapped as well.
        madvise (segment.start, segment.length, MADV_WILLNEED);
        for (std::size_t at = 0; at < segment.length; at += page)
            (void)*(volatile const char*)(segment.start + at);
        covered += segment.length;
    }
    return covered;
#else
    return 0;
#endif
}

double residentShareOfOwnCode ()
{
#if defined(__linux__)
    const auto page = (std::size_t)sysconf (_SC_PAGESIZE);
    std::size_t pages = 0, resident = 0;
    for (const auto& segment : ownSegments ())
    {
        std::vector<unsigned char> states ((segment.length + page - 1) / page);
        if (mincore (segment.start, segment.length, states.data ()) != 0)
            return -1.0;
        for (auto state : states)
            resident += state & 1;
        pages += states.size ();
    }
    return pages > 0 ? (double)resident / (double)pages : -1.0;
#else
    return -1.0;
#endif
}
