#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

/** Reads the first frame of a GIF file (GIF87a or GIF89a) from memory, as the product image
    cache needs it: the frame's own size, its colour table (the frame's, else the global one)
    and the transparent colour of a graphic control extension before it.

    Every read is checked against the end of the input, every LZW code against the decoder's
    table and every pixel against the frame, so no input can make it read or write outside its
    buffers. A file that is damaged (a bad signature, a code that names no table entry, a code
    size other than 2 to 8, a frame without a colour table) or ends before the frame's last
    pixel gives a null image; a pixel whose index lies past the colour table is black.
    Frames larger than ProductImageDecoder allows are refused before they are allocated.

    No state; any thread.
*/
struct GifDecoder
{
    static juce::Image decode (const uint8_t* data, size_t size);
};
