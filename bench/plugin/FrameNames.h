#pragma once

#include <map>
#include <string>
#include <vector>

/** Function, file and line of every code address (stack frames caught by the soak), found by
    one addr2line run per object file, which reads that object's debug information once; the
    symbol and object name alone where addr2line knows nothing. Not for the audio thread. */
std::map<void*, std::string> describeFrames (const std::vector<void*>& addresses);

/** The frames of one stack, from the given one on, a line each with the indent. */
std::string describeStack (void* const* frames, int count, int first, int last,
                           const std::map<void*, std::string>& names, const char* indent);
