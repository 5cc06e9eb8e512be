/*
 * Turns raw code addresses into readable text in two passes. The dynamic linker first gives each
 * distinct address a fallback name and its object file; then one addr2line process per object
 * replaces the fallbacks of the functions it knows. describeStack only looks frames up in the
 * finished map, so describeFrames has to run on them first.
 */
#include "bench/plugin/FrameNames.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

std::map<void*, std::string> describeFrames (const std::vector<void*>& addresses)
{
    std::map<void*, std::string> names;
    std::map<std::string, std::vector<std::pair<void*, uintptr_t>>> byObject;
    for (auto* address : addresses)
    {
        // Stacks often share their outer frames; a repeated address is looked up once.
        if (names.count (address) > 0)
            continue;
        Dl_info info{};
        if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        {
            names[address] = "??";
            continue;
        }
        names[address] = std::string (info.dli_sname != nullptr ? info.dli_sname : "??") + " in " +
                         std::filesystem::path (info.dli_fname).filename ().string ();
        // One byte back: the return address may already belong to the next line.
        byObject[info.dli_fname].emplace_back (address,
                                               (uintptr_t)address - (uintptr_t)info.dli_fbase - 1);
    }
    for (const auto& [object, entries] : byObject)
    {
        std::string command = "addr2line -C -f -e '" + object + "'";
        char hex[32];
        for (const auto& entry : entries)
        {
            std::snprintf (hex, sizeof (hex), " 0x%lx", (unsigned long)entry.second);
            command += hex;
        }
        FILE* pipe = popen ((command + " 2>/dev/null").c_str (), "r");
        if (pipe == nullptr)
            continue;
        char function[2048], place[1024];
        // With -f, addr2line answers each address with two lines, function then place, in the
        // order asked, so answers and entries are paired by position. If the output ends early,
        // the remaining entries keep their fallback names.
        for (const auto& entry : entries)
        {
            if (std::fgets (function, sizeof (function), pipe) == nullptr ||
                std::fgets (place, sizeof (place), pipe) == nullptr)
                break;
            function[std::strcspn (function, "\n")] = 0;
            place[std::strcspn (place, "\n")] = 0;
            if (std::strcmp (function, "??") != 0)
                names[entry.first] = std::string (function) + " " + place;
        }
        pclose (pipe);
    }
    return names;
}

std::string describeStack (void* const* frames, int count, int first, int last,
                           const std::map<void*, std::string>& names, const char* indent)
{
    std::string text;
    // The frame at first is included, the one at last is not: 2 and 22 give at most 20 lines.
    for (int f = first; f < count && f < last; ++f)
    {
        const auto found = names.find (frames[f]);
        text += std::string (indent) + (found != names.end () ? found->second : "??") + "\n";
    }
    return text;
}
