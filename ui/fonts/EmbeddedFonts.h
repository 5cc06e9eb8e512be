#pragma once

#include <cstddef>

namespace sonivo::fonts
{
/** Bytes of a font file compiled into the program; valid for the whole run. */
struct FontData
{
    const void* data = nullptr;
    std::size_t size = 0;
};

/** The TrueType file of Roboto Mono Regular. */
FontData robotoMonoRegular ();

/** The TrueType file of Roboto Mono Bold. */
FontData robotoMonoBold ();
} // namespace sonivo::fonts
